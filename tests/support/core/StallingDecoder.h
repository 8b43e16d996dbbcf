#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/Decoder.h"

// A file system that stops answering (a hung network or FUSE mount), for the
// engine's tests and benchmarks.

// Holds every call that passes it while it is shut.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(m_);
    ++waiting_;
    cv_.wait(lock, [&] { return !shut_; });
    --waiting_;
  }
  void set(bool shut) {
    {
      std::lock_guard lock(m_);
      shut_ = shut;
    }
    cv_.notify_all();
  }
  // How many calls are held at the gate now.
  int held() {
    std::lock_guard lock(m_);
    return waiting_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool shut_ = false;
  int waiting_ = 0;
};

// A real decoder whose reads and seeks pass the gate.
class StallingDecoder final : public engine::Decoder {
 public:
  StallingDecoder(std::unique_ptr<Decoder> inner, std::shared_ptr<Gate> gate)
      : inner_(std::move(inner)), gate_(std::move(gate)) {
    rate_ = inner_->rate();
    channels_ = inner_->channels();
    length_ = inner_->length();
  }

 protected:
  int decode(float* out, int frames) override {
    gate_->pass();
    return inner_->read(out, frames);
  }
  std::int64_t seekTo(std::int64_t frame) override {
    gate_->pass();
    return inner_->seek(frame);
  }

 private:
  std::unique_ptr<Decoder> inner_;
  std::shared_ptr<Gate> gate_;
};
