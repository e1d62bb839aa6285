/*
 * Draws the chart frame in memory by wiring picture, console and facade together.
 */
#include "chart/headless_chart.hpp"

namespace kiraso {

HeadlessChart::HeadlessChart() : HeadlessChart(noKeys_, noDisplay_) {}

HeadlessChart::HeadlessChart(Keyboard& keyboard, TextDisplay& display)
    : console_(screen_, keyboard, display), graphics_(picture_, console_) {}

void HeadlessChart::DrawFrame(std::int32_t throwCount, const ChartLook& look) {
  // Opening again clears the picture left by an earlier frame.
  graphics_.Open(&nowhere_);
  DrawFramePicture(throwCount, graphics_, look);
}

}  // namespace kiraso
