#pragma once
// A stand-in for the terminal the chart screens draw through: scripted
// replies, one per query, and a record of what was asked and written.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "screens/raw_terminal.hpp"
#include "tests/screens/screens_check.hpp"

namespace kiraso {

class FakeTerminal final : public RawTerminal {
 public:
  TerminalSize Dimensions{100, 40, 1000, 800};
  std::deque<std::string> Replies;  // one per query, in order
  std::vector<std::string> Requests;
  std::vector<int> Waits;   // each query's timeout
  int LongestWaitMs = 500;  // what a query may wait at most
  std::vector<std::string> Writes;
  int Begins = 0, Ends = 0, PendingResizes = 0;

  TerminalSize Size() override { return Dimensions; }
  std::chrono::milliseconds WriteTime{0};  // how long a write takes, as on a slow line
  void WriteRaw(std::string_view bytes) override {
    Writes.emplace_back(bytes);
    std::this_thread::sleep_for(WriteTime);
  }
  std::vector<TerminalReply> Query(std::string_view request, ReplyKind until, int timeoutMs) override {
    EXPECT_EQ(until, ReplyKind::DeviceAttributes);
    EXPECT_GT(timeoutMs, 0);
    EXPECT_LE(timeoutMs, LongestWaitMs);
    Requests.emplace_back(request);
    Waits.push_back(timeoutMs);
    if (Replies.empty()) return {};
    const std::string reply = Replies.front();
    Replies.pop_front();
    return DecodeReplies(reply);
  }
  void BeginRawScreen() override { ++Begins; }
  void EndRawScreen() override { ++Ends; }
  bool TakeResize() override {
    if (PendingResizes == 0) return false;
    --PendingResizes;
    return true;
  }
};

}  // namespace kiraso
