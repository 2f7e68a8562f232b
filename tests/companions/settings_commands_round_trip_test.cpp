// ptmcfg for scripts that keep an installation in a known state: every line show prints, given
// back to set, leaves PTM.EXE exactly as it was (not a byte written, not opened for writing, its
// time unchanged), over blocks holding every item at its odd values and over the blocks made of
// the fuzz corpus; and what set and set -n say in JSON, read by a real JSON parser.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "companion_run.h"
#include "config/config_block.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using test::CompanionRun;

// Tells, from inotify, whether a file in a directory was written or opened for writing.
struct WriteWatch {
  int fd = -1;

  explicit WriteWatch(const std::string& dir) {
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(fd, dir.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB);
  }
  ~WriteWatch() { ::close(fd); }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  // Returns the names of the files written, opened for writing or touched since the last call.
  std::vector<std::string> touched() {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        names.emplace_back(event->len > 0 ? event->name : "");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }
};

// What set --json prints when nothing changes (its JSON checked below).
constexpr const char* unchanged_json = "{\n  \"changed\": false,\n  \"changes\": []\n}\n";

// Returns the lines of `text`, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Returns `block` with the text field `field` holding `bytes`, and no terminator when they fill
// it.
ConfigBlock with_text(ConfigBlock block, TextField field, const std::string& bytes) {
  std::fill_n(block.bytes.begin() + field.offset, field.width, 0);
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), field.width),
              block.bytes.begin() + field.offset);
  return block;
}

// The blocks of the round trip: every item at values the screen would not write or cannot
// reach, texts without a terminator, and texts the screen would not let one type.
std::vector<std::pair<std::string, ConfigBlock>> unusual_blocks() {
  const ConfigBlock sample = sample::sample_block();
  std::vector<std::pair<std::string, ConfigBlock>> blocks = {{"the sample", sample}};
  const auto add = [&](const std::string& what, const std::function<void(ConfigBlock&)>& change) {
    ConfigBlock block = sample;
    change(block);
    blocks.emplace_back(what, block);
  };
  add("words out of their lists", [](ConfigBlock& b) {
    write_word(b, field::default_printer, 3);
    write_word(b, field::printer_port, 0xFFFF);
    write_word(b, field::right_mouse_function, 5);
    write_word(b, field::startup_function, 9);
    write_word(b, field::menu_type, 0);
    write_word(b, field::image_memory, 0);
  });
  add("more words out of their lists", [](ConfigBlock& b) {
    write_word(b, field::default_printer, 0x0100);
    write_word(b, field::printer_port, 3);
    write_word(b, field::menu_type, 3);
    write_word(b, field::image_memory, 9);
  });
  add("yes as the screen never writes it", [](ConfigBlock& b) {
    write_word(b, field::show_export_results, 1);
    write_byte(b, field::prompt_before_kill, 0x01);
    write_byte(b, field::beep_when_done, 0x80);
  });
  for (std::uint16_t flags : {0xFFFF, 0x0000}) {
    add("every flag word " + std::to_string(flags), [flags](ConfigBlock& b) {
      for (WordField f : {field::macbinary_flags, field::iff_flags, field::tiff_flags}) {
        write_word(b, f, flags);
      }
    });
  }
  for (std::uint16_t delay : {255, 65535, 0}) {
    add("page delay " + std::to_string(delay),
        [delay](ConfigBlock& b) { write_word(b, field::page_delay, delay); });
  }
  add("empty texts", [](ConfigBlock& b) {
    for (TextField f : {field::gallery_extension, field::save_screen_type, field::export_type,
                        field::export_path, field::drive_map, field::pub_path}) {
      b = with_text(b, f, "");
    }
  });
  add("lower case, blanks, no closing backslash", [](ConfigBlock& b) {
    b = with_text(b, field::gallery_extension, "a ");
    b = with_text(b, field::save_screen_type, " p");
    b = with_text(b, field::export_path, "c:\\x");
    b = with_text(b, field::pub_path, "C:\\PTM");
    b = with_text(b, field::drive_map, "abc def");
  });
  add("glyphs of the bytes 1 to 31 and 0xFF", [](ConfigBlock& b) {
    b = with_text(b, field::drive_map, "\x01\x02\x07\x0A\x0D\x1B\x1F\x7F");
    b = with_text(b, field::export_type, "\x81\x01\xFF");
    b = with_text(b, field::gallery_extension, "\t\x08");
    b = with_text(b, field::export_path, "C:\\\x10\xF0\\");
  });
  add("texts without a terminator", [](ConfigBlock& b) {
    b = with_text(b, field::gallery_extension, "WXYZ");
    b = with_text(b, field::save_screen_type, "wxyz");
    b = with_text(b, field::export_type, "\x01\x02\x03\x04");
    b = with_text(b, field::export_path, std::string(81, 'e'));
    b = with_text(b, field::drive_map, std::string(27, 'd'));
    b = with_text(b, field::pub_path, std::string(81, '\\'));
  });
  add("texts longer than the screen types", [](ConfigBlock& b) {
    b = with_text(b, field::export_path, "C:\\" + std::string(70, 'P') + "\\");
    b = with_text(b, field::pub_path, "Z:\\" + std::string(60, 'q'));
  });
  add("texts with equals signs and quotes", [](ConfigBlock& b) {
    b = with_text(b, field::drive_map, "A=B\"'$`\\");
    b = with_text(b, field::gallery_extension, "==");
  });
  return blocks;
}

class RoundTripTest : public ::testing::Test {
protected:
  // Makes the directory an installation holding `block`, PTM.EXE dated 1 January 2000.
  void install(const ConfigBlock& block) {
    ASSERT_TRUE(test::write_installation(dir.path, block));
    ASSERT_TRUE(test::date_back(exe()));
    exe_before = sample::read_file(exe());
    watch.touched();
  }
  std::string exe() const { return dir.file("PTM.EXE"); }
  // Returns the modification time of PTM.EXE in seconds.
  long long exe_time() const { return test::modified_seconds(exe()); }
  // Feeds every line show prints back to set (and to set -n and set --json): each exits 0,
  // says nothing changes, and PTM.EXE is neither written nor opened for writing.
  void expect_round_trip(const std::string& what) {
    SCOPED_TRACE(what);
    const CompanionRun shown = test::run_ptmcfg({"show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::vector<std::string> lines = lines_of(shown.out);
    ASSERT_EQ(lines.size(), 21u);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"set"},
                                                    {"set", "-n"},
                                                    {"set", "--json"},
                                                    {"set", "-n", "--json"}}) {
      std::vector<std::string> args = command;
      args.insert(args.end(), lines.begin(), lines.end());
      const CompanionRun set = test::run_ptmcfg(args);
      EXPECT_EQ(set.status, 0) << command.size() << "\n" << set.err;
      EXPECT_EQ(set.err, "");
      EXPECT_EQ(set.out, command.back() == "--json" ? unchanged_json : "");
    }
    EXPECT_EQ(sample::read_file(exe()), exe_before);
    EXPECT_EQ(exe_time(), test::dated_back_to);
    const std::vector<std::string> touched = watch.touched();
    EXPECT_EQ(std::count(touched.begin(), touched.end(), "PTM.EXE"), 0);
    // Each line alone too, and get's value as well.
    for (const std::string& line : lines) {
      const std::string name = line.substr(0, line.find('='));
      const CompanionRun get = test::run_ptmcfg({"get", name});
      EXPECT_EQ(name + "=" + get.out, line + "\n");
      EXPECT_EQ(test::run_ptmcfg({"set", "-n", line}).out, "") << line;
    }
  }

  test::TempDir dir;
  WriteWatch watch{dir.path};
  sample::Bytes exe_before;
};

TEST_F(RoundTripTest, ShowGivenBackToSetChangesNothing) {
  const auto blocks = unusual_blocks();
  for (const auto& [what, block] : blocks) {
    install(block);
    expect_round_trip(what);
  }
}

TEST_F(RoundTripTest, TheBlocksOfTheFuzzCorpusComeBackUnchanged) {
  const std::vector<std::string> files = test::corpus_files();
  ASSERT_GT(files.size(), 20u);
  for (const std::string& file : files) {
    install(test::corpus_block(sample::read_file(file)));
    expect_round_trip(file);
  }
}

// The watch itself sees a write: a set that changes a value writes PTM.EXE, and its time.
TEST_F(RoundTripTest, AChangeIsSeenToBeWritten) {
  install(sample::sample_block());
  const CompanionRun run = test::run_ptmcfg({"set", "page_delay=9"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> touched = watch.touched();
  EXPECT_GT(std::count(touched.begin(), touched.end(), "PTM.EXE"), 0);
  EXPECT_NE(exe_time(), test::dated_back_to);
}

TEST_F(RoundTripTest, SetSaysInJsonWhatItChangedOrWouldChange) {
  install(sample::sample_block());
  const struct {
    std::vector<std::string> args;
    std::string json;
    bool writes;
  } cases[] = {
      {{"set", "--json", "-n", "page_delay=12", "menu_type=drop down", "page_delay=7"},
       R"({"changed":true,"changes":[{"name":"page_delay","new":7,"old":5},)"
       R"({"name":"menu_type","new":"DROP DOWN","old":"PULL DOWN"}]})",
       false},
      // beep_when_done is NO already: only the drive map changes.
      {{"set", "--json", "drive_map=\u00E9\"\\", "beep_when_done=no"},
       R"({"changed":true,"changes":[{"name":"drive_map","new":"é\"\\","old":"ABCD"}]})",
       true},
      {{"set", "--json", "drive_map=\u00E9\"\\"}, R"({"changed":false,"changes":[]})", false},
      {{"set", "-n", "--json", "page_delay=6", "page_delay=5"},
       R"({"changed":false,"changes":[]})",
       false},
  };
  for (const auto& c : cases) {
    const sample::Bytes before = sample::read_file(exe());
    const CompanionRun run = test::run_ptmcfg(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::parsed_json(run.out), c.json) << run.out;
    EXPECT_EQ(sample::read_file(exe()) != before, c.writes);
  }
  EXPECT_EQ(test::parsed_json(unchanged_json), R"({"changed":false,"changes":[]})");
  EXPECT_EQ(test::parsed_json("{\"changed\": tru}"), "invalid"); // the parser is real
  // Errors print no JSON at all.
  const CompanionRun bad = test::run_ptmcfg({"set", "--json", "page_delay=300"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
}

} // namespace
} // namespace ptm
