// The installer's line about a journal in the way, from the table of texts: as built in, the
// words the companions share, byte for byte, for every reason; replaced, the table's words.
#include <gtest/gtest.h>

#include <string>

#include "texts/journal_sight.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

class JournalLineTest : public ::testing::Test {
protected:
  void SetUp() override { restore_default_messages(); }
  void TearDown() override { restore_default_messages(); }
};

// Each reason of the table is the journal's own words for its refusal, in their order, and the
// built-in lines are the shared words with "saved".
TEST_F(JournalLineTest, BuiltInLinesAreTheSharedWords) {
  for (int n = slot::first_refusal; n <= slot::last_refusal; ++n) {
    const auto refusal = static_cast<JournalRefusal>(static_cast<int>(JournalRefusal::not_journal) +
                                                     n - slot::first_refusal);
    SCOPED_TRACE(slot_key(n));
    EXPECT_EQ(built_in_text(n), journal_refusal_text(refusal));
    EXPECT_EQ(refused_journal_line("PTMINSTL.JNL", refusal),
              refused_journal_words("PTMINSTL.JNL", refusal, "saved"));
    // The table's words expanded give the same line.
    EXPECT_EQ(cause_text(slot::journal_refused, {"PTMINSTL.JNL", built_in_text(n)}),
              refused_journal_words("PTMINSTL.JNL", refusal, "saved"));
  }
  EXPECT_EQ(refused_journal_line("ptminstl.jnl", JournalRefusal::none),
            refused_journal_words("ptminstl.jnl", JournalRefusal::none, "saved"));
  EXPECT_EQ(kept_journal_line("PTM.EXE", "PTMINSTL.JNL"),
            kept_journal_words("PTM.EXE", "PTMINSTL.JNL", "saved"));
  EXPECT_EQ(cause_text(slot::journal_kept, {"PTM.EXE", "PTMINSTL.JNL"}),
            kept_journal_words("PTM.EXE", "PTMINSTL.JNL", "saved"));
  EXPECT_EQ(stuck_journal_line("PTMINSTL.JNL"), stuck_journal_words("PTMINSTL.JNL", "saved"));
  EXPECT_EQ(cause_text(slot::journal_stuck, {"PTMINSTL.JNL"}),
            stuck_journal_words("PTMINSTL.JNL", "saved"));
}

// A replaced reason goes into the built-in line; a replaced line takes the built-in reason, and
// the code page 437 bytes show as UTF-8.
TEST_F(JournalLineTest, ReplacedWordsGoIntoTheLine) {
  ASSERT_TRUE(set_fixed_text(message_table(), slot_named("refusal.owner"), "fremd \x81"));
  EXPECT_EQ(refused_journal_line("J", JournalRefusal::owner),
            "J: fremd \u00FC: left where it is; nothing can be saved here until it is removed by "
            "hand");
  EXPECT_EQ(refused_journal_line("J", JournalRefusal::stale),
            refused_journal_words("J", JournalRefusal::stale, "saved"));
  restore_default_messages();
  ASSERT_TRUE(set_fixed_text(message_table(), slot::journal_refused, "%s (%s) %%"));
  EXPECT_EQ(refused_journal_line("J", JournalRefusal::stale), "J (its file has changed since) %");
  EXPECT_EQ(refused_journal_line("J", JournalRefusal::none), "J () %");
}

} // namespace
} // namespace ptm
