// Headless backend for the tests: a scripted keyboard over the screen model.
#include "console/headless.h"

#include <deque>
#include <utility>

#include "console/backend.h"

namespace ptm {
namespace {

// Keys not yet read, front first. Like the other state here it is replaced by start_headless;
// stop_headless resets only the options, so the stats can still be read after detaching.
std::deque<KeyCode> script;
HeadlessStats stats;
HeadlessOptions options;
bool dry_toggle = false;

KeyCode headless_wait_key() {
  ++stats.presents;
  if (options.record_frames) {
    stats.frames.push_back(screen_model());
  }
  // Runs before the script is checked, so the callback can call add_headless_keys and have this
  // same read return the new key.
  if (options.at_key_read) {
    options.at_key_read();
  }
  if (script.empty()) {
    stats.ran_dry = true;
    // Starting from false, the first dry read gives Enter, the second F9, the third Enter again.
    dry_toggle = !dry_toggle;
    return dry_toggle ? key::enter : key::f9;
  }
  const KeyCode k = script.front();
  script.pop_front();
  return k;
}

void headless_present() {
  ++stats.presents;
}
void headless_bell() {
  ++stats.bells;
}
void headless_release() {}

const ConsoleBackend headless_backend = {headless_wait_key, headless_present, headless_bell,
                                         headless_release};

} // namespace

HeadlessOptions recording(std::function<void()> at_key_read) {
  // Hides the file's own options, so building a set leaves those of a current run alone.
  HeadlessOptions options;
  options.record_frames = true;
  options.at_key_read = std::move(at_key_read);
  return options;
}

void start_headless(std::vector<KeyCode> keys, HeadlessOptions run_options) {
  script.assign(keys.begin(), keys.end());
  stats = HeadlessStats{};
  options = std::move(run_options);
  dry_toggle = false;
  reset_screen_model();
  attach_backend(&headless_backend);
}

void add_headless_keys(std::initializer_list<KeyCode> keys) {
  script.insert(script.end(), keys.begin(), keys.end());
}

const HeadlessStats& headless_stats() {
  // Refers to the live counters: later reads change them and the next start_headless clears them,
  // so copy what must last.
  return stats;
}

void stop_headless() {
  attach_backend(nullptr);
  options = HeadlessOptions{}; // a callback must not outlive the test that gave it
}

} // namespace ptm
