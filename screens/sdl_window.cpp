#include "screens/sdl_window.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "screens/chart_probe.hpp"
#include "screens/x_display_probe.hpp"
#include "picture/framebuffer.hpp"
#include "picture/graphics_screen.hpp"

// Last: SDL_syswm.h brings in Xlib, whose macros (None, Bool, ...) would
// clash with the names above.
#include <SDL.h>
#include <SDL_syswm.h>

namespace kiraso {
namespace {

// The SDL functions the window uses.
#define KIRASO_SDL_FUNCTIONS(X) X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer) \
  X(DestroyTexture) X(DestroyWindow) X(GetCurrentVideoDriver) X(GetRendererOutputSize) X(GetWindowWMInfo) \
  X(HideWindow) X(InitSubSystem) X(PollEvent) X(Quit) X(QuitSubSystem) X(RenderClear) X(RenderCopy) \
  X(RenderPresent) X(RenderSetIntegerScale) X(RenderSetLogicalSize) X(SetHint) X(SetRenderDrawColor) \
  X(SetTextureScaleMode) X(UpdateTexture) X(WasInit)

// SDL2 is loaded when a window is first opened, not when the program
// starts: it brings in dozens of libraries, which every other chart screen
// and the dialogue would wait for. The headers give the functions' types.
struct SdlLibrary {
#define KIRASO_SDL_FUNCTION(name) decltype(&SDL_##name) name = nullptr;
  KIRASO_SDL_FUNCTIONS(KIRASO_SDL_FUNCTION)
#undef KIRASO_SDL_FUNCTION
  bool Loaded = false;
  bool Tried = false;

  // False when the library or one of its functions is not there.
  bool Load() {
    if (Tried) return Loaded;
    Tried = true;
    // Global: the lost-display guard looks up libX11, which SDL brings in.
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) return false;
    bool all = true;
#define KIRASO_SDL_FUNCTION(name)                                                  \
  name = reinterpret_cast<decltype(&SDL_##name)>(dlsym(handle, "SDL_" #name)); \
  all = all && name != nullptr;
    KIRASO_SDL_FUNCTIONS(KIRASO_SDL_FUNCTION)
#undef KIRASO_SDL_FUNCTION
    Loaded = all;  // kept loaded for the rest of the process, as SDL expects
    return Loaded;
  }
};

SdlLibrary Sdl;

constexpr int kPictureWidth = Framebuffer::kWidth;
constexpr int kPictureHeight = Framebuffer::kHeight;
constexpr double kWindowPresentInterval = 1.0 / 30;
constexpr int kKeyboardPollMs = 10;

// Set once the X connection is gone; from then on nothing talks to it.
std::atomic<bool> DisplayLost{false};
XIOErrorHandler PreviousIoErrorHandler = nullptr;

int NoteLostDisplay(Display*) {
  DisplayLost = true;
  return 0;
}
void KeepRunningWithoutDisplay(Display*, void*) { DisplayLost = true; }

// Xlib ends the program when its connection breaks. Since libX11 1.7 an exit
// handler may return instead; SDL does not expose it, so look it up in the
// libX11 that SDL has loaded. Without it the program still ends through
// exit(), whose handlers give the terminal back.
void GuardAgainstLostDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!Sdl.GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  using SetExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
  using SetIoHandler = XIOErrorHandler (*)(XIOErrorHandler);
  auto setExitHandler = reinterpret_cast<SetExitHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
  auto setIoHandler = reinterpret_cast<SetIoHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
  if (!setExitHandler || !setIoHandler) return;
  // The default handler would print a fatal-error line over the screen.
  PreviousIoErrorHandler = setIoHandler(&NoteLostDisplay);
  setExitHandler(info.info.x11.display, &KeepRunningWithoutDisplay, nullptr);
}

void ReleaseLostDisplayGuard() {
  using SetIoHandler = XIOErrorHandler (*)(XIOErrorHandler);
  auto setIoHandler = reinterpret_cast<SetIoHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
  if (setIoHandler && PreviousIoErrorHandler) setIoHandler(PreviousIoErrorHandler);
  PreviousIoErrorHandler = nullptr;
}

bool IsRealVideoDriver(const char* driver) {
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
         std::strcmp(driver, "evdev") != 0;
}

class WindowScreen final : public GraphicsScreen {
 public:
  WindowScreen() : pixels_(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0xFF000000u) {}
  ~WindowScreen() override { Close(); }

  bool Open() override {
    if (window_) return true;
    // Without a display SDL would quietly fall back to an invisible window.
    if (!HasDisplay(ProcessEnvironment())) return false;
    // An X server that takes the connection and never answers would block
    // SDL's start for good, where no key and no Ctrl-C reaches the program.
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0' && ProbeXDisplay(display, kXProbeTimeoutMs) == XProbe::Silent) {
      return false;
    }
    if (!Sdl.Load()) return false;
    // The program handles its own signals; SDL would turn SIGINT into a quit.
    Sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    Sdl.SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    Sdl.SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    Sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A 640 x 480 picture needs no GPU: drawing in software onto the window's
    // own framebuffer spares loading a GL driver (slow, not always there).
    Sdl.SetHint(SDL_HINT_RENDER_DRIVER, "software");
    Sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (Sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    if (!IsRealVideoDriver(Sdl.GetCurrentVideoDriver()) || !CreateWindow()) {
      Teardown();
      QuitSdl();
      return false;
    }
    DisplayLost = false;
    GuardAgainstLostDisplay(window_);
    closed_ = false;
    shown_ = false;
    pending_.clear();
    std::fill(pixels_.begin(), pixels_.end(), 0xFF000000u);
    Draw();
    return true;
  }

  void Present(const Framebuffer& picture) override {
    if (!window_) return;
    Pump();
    if (shown_ && picture.Generation() == shownGeneration_) return;
    const PixelVector& indices = picture.Data();
    const Palette& colors = picture.Colors();
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = 0xFF000000u | colors[indices[i] & 15];
    shownGeneration_ = picture.Generation();
    shown_ = true;
    Draw();
  }

  double PresentInterval() const override { return kWindowPresentInterval; }

  Key WaitKeyFor(Keyboard& keyboard, int timeoutMs) override {
    if (window_) Pump();
    if (!pending_.empty()) {
      const Key key = pending_.front();
      pending_.pop_front();
      return key;
    }
    if (!window_ || closed_ || DisplayLost) return kKeyClose;
    return keyboard.WaitKey(std::min(timeoutMs, kKeyboardPollMs));
  }

  Key WaitKey(Keyboard& keyboard) override {
    for (;;) {
      if (window_) Pump();
      if (!pending_.empty()) {
        Key key = pending_.front();
        pending_.pop_front();
        return key;
      }
      if (!window_ || closed_ || DisplayLost) return kKeyClose;
      Key key = keyboard.WaitKey(kKeyboardPollMs);
      if (key != kKeyNone) return key;
    }
  }

  void Close() override {
    if (!window_) return;
    if (DisplayLost) {
      // Every call would go to a dead connection; the process ends soon anyway.
      window_ = nullptr;
      renderer_ = nullptr;
      texture_ = nullptr;
      return;
    }
    Teardown();
    ReleaseLostDisplayGuard();
    QuitSdl();
  }

  const char* Name() const override { return ChartModeName(ChartMode::Window); }

 private:
  bool CreateWindow() {
    window_ = Sdl.CreateWindow("Kiraso", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPictureWidth, kPictureHeight,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) return false;
    renderer_ = Sdl.CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) renderer_ = Sdl.CreateRenderer(window_, -1, 0);
    if (!renderer_) return false;
    Sdl.RenderSetLogicalSize(renderer_, kPictureWidth, kPictureHeight);
    texture_ = Sdl.CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kPictureWidth,
                                 kPictureHeight);
    if (!texture_) return false;
    Sdl.SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    FitScaling();
    return true;
  }

  // Nothing else in the program uses SDL: once video is down, SDL_Quit also
  // lets go of what SDL set up beside it (its D-Bus connection).
  static void QuitSdl() {
    Sdl.QuitSubSystem(SDL_INIT_VIDEO);
    if (Sdl.WasInit(SDL_INIT_EVERYTHING) == 0) Sdl.Quit();
  }

  void Teardown() {
    if (texture_) Sdl.DestroyTexture(texture_);
    if (renderer_) Sdl.DestroyRenderer(renderer_);
    if (window_) Sdl.DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
  }

  // Whole multiples keep the pixels sharp; a window smaller than the picture
  // shrinks it instead of cutting it off.
  void FitScaling() {
    int width = 0, height = 0;
    if (Sdl.GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    Sdl.RenderSetIntegerScale(renderer_, width >= kPictureWidth && height >= kPictureHeight ? SDL_TRUE : SDL_FALSE);
  }

  void Draw() {
    if (!window_ || DisplayLost) return;
    Sdl.UpdateTexture(texture_, nullptr, pixels_.data(), kPictureWidth * static_cast<int>(sizeof(std::uint32_t)));
    Sdl.SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    Sdl.RenderClear(renderer_);
    Sdl.RenderCopy(renderer_, texture_, nullptr, nullptr);
    Sdl.RenderPresent(renderer_);
  }

  // Handles what the window has to say; keys wait in pending_ (type-ahead).
  void Pump() {
    bool redraw = false;
    SDL_Event event;
    while (!DisplayLost && Sdl.PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          NoteClosed();
          break;
        case SDL_WINDOWEVENT:
          switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: NoteClosed(); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
              FitScaling();
              redraw = true;
              break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: redraw = true; break;
            default: break;
          }
          break;
        case SDL_KEYDOWN: {
          Key key = WindowKey(event.key.keysym.sym, event.key.keysym.mod);
          if (key != kKeyNone) pending_.push_back(key);
          break;
        }
        default: break;
      }
    }
    if (redraw && !closed_) Draw();
  }

  void NoteClosed() {
    if (closed_) return;
    closed_ = true;
    pending_.push_back(kKeyClose);
    Sdl.HideWindow(window_);
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<std::uint32_t> pixels_;  // the picture as 0xAARRGGBB
  std::deque<Key> pending_;
  bool closed_ = false;
  bool shown_ = false;
  std::uint64_t shownGeneration_ = 0;
};

}  // namespace

Key WindowKey(int sdlKeycode, unsigned sdlModifiers) {
  switch (sdlKeycode) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return kKeyNone;
    case SDLK_RETURN: case SDLK_KP_ENTER: return kKeyEnter;
    default: break;
  }
  bool ctrl = (sdlModifiers & KMOD_CTRL) != 0;
  bool alt = (sdlModifiers & (KMOD_ALT | KMOD_GUI)) != 0;
  bool shift = (sdlModifiers & KMOD_SHIFT) != 0;
  bool caps = (sdlModifiers & KMOD_CAPS) != 0;
  if (alt) return kKeyIgnored;
  if (sdlKeycode >= 'a' && sdlKeycode <= 'z') {
    if (ctrl) {
      Key code = sdlKeycode - 'a' + 1;
      return code == kKeyCtrlC ? kKeyBreak : code;
    }
    return shift != caps ? sdlKeycode - 'a' + 'A' : sdlKeycode;
  }
  if (ctrl) return kKeyIgnored;
  if (sdlKeycode == SDLK_ESCAPE || sdlKeycode == SDLK_BACKSPACE || sdlKeycode == SDLK_TAB) return sdlKeycode;
  if (sdlKeycode >= ' ' && sdlKeycode < 127) return sdlKeycode;
  if ((sdlModifiers & KMOD_NUM) != 0) {
    if (sdlKeycode >= SDLK_KP_1 && sdlKeycode <= SDLK_KP_9) return '1' + (sdlKeycode - SDLK_KP_1);
    if (sdlKeycode == SDLK_KP_0) return '0';
  }
  return kKeyIgnored;
}

std::unique_ptr<GraphicsScreen> MakeWindowChartScreen() { return std::make_unique<WindowScreen>(); }

}  // namespace kiraso
