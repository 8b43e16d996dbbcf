// The output the program plays through: the sound server when one answers, SDL
// otherwise, each a module loaded at its first use.
#pragma once
#include <memory>
#include <string>

#include "engine/AudioOutput.h"

namespace engine {

// The output the program plays through: the desktop's sound server when one
// answers, SDL otherwise (plain ALSA, or SDL's dummy and disk drivers). The
// choice is made again at every session that starts, so a server that comes
// (back) is found by the next play. VEVUZUZ_AUDIO=pulse or =sdl forces one.
//
// Each output is a module of its own (vevuzuz-pulse.so, vevuzuz-sdl.so, with
// the sound libraries they need), loaded at its first use, so a start that
// plays nothing doesn't load them. The modules lie beside the program (a
// build tree) or in ../lib/vevuzuz/outputs/ from it (an installation; not
// right in lib/vevuzuz/, which would make the package run ldconfig).
class SystemOutput final : public AudioOutput {
 public:
  enum class Choice { Automatic, Pulse, Sdl };
  explicit SystemOutput(Choice choice);
  ~SystemOutput() override;

  // What VEVUZUZ_AUDIO asks for.
  static Choice fromEnvironment();

  void start(int rate, RenderSource& source) override;
  bool pause() override;
  void stop() override;
  int rate() const override;
  std::int64_t heardFrames() const override;
  bool drained() const override;
  bool failed() const override;
  void gainsChanged() override;
  void setWake(const std::function<void()>& wake) override;
  bool waitsForSource() const override;
  void kick() override;

  // Whether the session runs through the sound server (a measuring aid).
  bool onServer() const;

  // Loads the module of the output `choice` plays through first (the sound
  // server's unless SDL is forced), so the first play
  // needn't. Safe from any thread, at any time; loads each module once.
  static void preload(Choice choice);

 private:
  Choice choice_;
  std::unique_ptr<AudioOutput> pulse_;
  std::unique_ptr<AudioOutput> sdl_;
  AudioOutput* current_ = nullptr;  // the session's output
  bool held_ = false;               // a pause the current output holds
  std::function<void()> wake_;
};

}  // namespace engine
