// The README shows every committed picture of the screens, and each of its links leads to a
// file of the repository, so a renamed picture or page cannot leave a broken link behind.
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "pictures/screen_pictures.h"

namespace ptm {
namespace {

const std::string source_dir = PTM_SOURCE_DIR;

// Returns the whole of the file at `path`, or an empty text.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the targets of the Markdown links and images of `text` that name no web address.
std::set<std::string> local_links(const std::string& text) {
  std::set<std::string> links;
  for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const std::size_t end = text.find(')', at + 2);
    if (end == std::string::npos) {
      break;
    }
    const std::string target = text.substr(at + 2, end - at - 2);
    if (target.find("://") == std::string::npos) {
      links.insert(target);
    }
  }
  return links;
}

TEST(ReadmePictures, EveryPictureOfTheScreensIsShown) {
  const std::set<std::string> links = local_links(read_text(source_dir + "/README.md"));
  const std::set<std::string> pictures = pictures::svg_files(source_dir + "/docs/screens");
  ASSERT_FALSE(pictures.empty());
  for (const std::string& name : pictures) {
    EXPECT_EQ(links.count("docs/screens/" + name), 1U) << name << " is not shown in README.md";
  }
}

TEST(ReadmePictures, EveryLinkLeadsToAFile) {
  const std::set<std::string> links = local_links(read_text(source_dir + "/README.md"));
  ASSERT_FALSE(links.empty());
  for (const std::string& link : links) {
    struct stat info {};
    EXPECT_EQ(::stat((source_dir + "/" + link).c_str(), &info), 0) << link;
  }
}

} // namespace
} // namespace ptm
