// A fax the board sends on a line at a telephone line's pace: a short one
// waits for its last block, a long one starts its call early, holds the
// program's next block while pages wait for the line, lets a document
// waiting for the line grow, and fails when the call runs out of pages.
// The far end is scripted: it takes documents as T.30 does, asking for the
// next one as the last page of the one on the line ends, and confirms
// pages when the test says. The real call is in tests/e2e/fax_call_test.cpp.
#include "emulator/board_send.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/call_log.h"
#include "emulator/outbox.h"
#include "emulator/page_setter.h"
#include "emulator/t30_result.h"
#include "platform/linux/paths.h"
#include "t30/document_feed.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

using namespace emulator;

class ScriptedSend final : public BoardSend {
 public:
  // line_bytes: what each page takes on the line, as the far end reports.
  ScriptedSend(std::unique_ptr<StoredFax> copy, const FaxSendContext& context, unsigned line_bytes)
      : BoardSend(MakeStationId("FAR END"), std::move(copy), context), line_bytes_(line_bytes) {}
  ~ScriptedSend() override { HangUp(); }

  // Lets the far end confirm pages more pages; returns once it has, or has
  // ended the call.
  void Confirm(unsigned pages) {
    std::unique_lock lock(mutex_);
    unsigned until = confirmed_ + pages;
    allowed_ = until;
    changed_.notify_all();
    changed_.wait(lock, [&] { return confirmed_ >= until || ended_; });
  }
  // The pages of each document the far end took, in order.
  std::vector<std::vector<FaxPage>> Documents() {
    std::lock_guard lock(mutex_);
    return documents_;
  }
  bool Ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  void WaitEnded() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
  }

 private:
  std::optional<LineFailure> RunCall(const t30::CallSettings& settings, CallLog& log,
                                     const std::string&, const std::atomic<bool>* stop) override {
    t30::CallObserver observer = log.Observer();
    t30::PhaseB agreed;
    agreed.far_ident = "FAR END";
    agreed.modem = t30::Modem::V29;
    agreed.bit_rate = 9600;
    observer.phase_b(agreed);
    std::optional<std::string> document = settings.documents.front();
    std::unique_lock lock(mutex_);
    unsigned number = 0;
    while (document) {
      documents_.push_back(ReadTiffPages(*document));
      for (std::size_t page = 0; page < documents_.back().size(); ++page) {
        // T.30 asks for the next document as the image of the last page
        // ends, before the far end confirms it.
        if (page + 1 == documents_.back().size()) document = settings.feed->Take();
        changed_.wait(lock, [&] { return allowed_ > confirmed_ || *stop || hung_up_; });
        if (*stop || hung_up_) document.reset();
        if (*stop || hung_up_) break;
        t30::PageReport report;
        report.number = ++number;
        report.rows = documents_.back()[page].rows;
        report.bytes = line_bytes_;
        lock.unlock();
        observer.page(report);
        lock.lock();
        ++confirmed_;
        changed_.notify_all();
      }
    }
    t30::CallEnd end;
    end.code = hung_up_ ? t30::Completion::CALLDROPPED : t30::Completion::OK;
    end.pages = number;
    lock.unlock();
    observer.end(end);
    lock.lock();
    ended_ = true;
    changed_.notify_all();
    return std::nullopt;
  }
  bool RealTime() const override { return true; }
  std::string Starting() const override { return " starts (scripted)"; }
  void HangUp() override {
    std::lock_guard lock(mutex_);
    hung_up_ = true;
    changed_.notify_all();
  }

  const unsigned line_bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned allowed_ = 0;
  unsigned confirmed_ = 0;
  bool hung_up_ = false;
  bool ended_ = false;
  std::vector<std::vector<FaxPage>> documents_;
};

class BoardSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-board-send-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string error;
    outbox_ = Outbox::Prepare(dir_ + "/outbox", error);
    ASSERT_TRUE(outbox_) << error;
    PageOptions options;
    options.png = false;
    context_.report = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      report_ += line + "\n";
    };
    setter_.emplace(options, MakeStationId("NEAR END"), context_.report);
    context_.set_pages = [this](auto&&... ask) {
      return setter_->SetSentPages(std::forward<decltype(ask)>(ask)...);
    };
    MakeSend(8000);
  }
  // A send whose far end reports line_bytes a page; the one before goes.
  void MakeSend(unsigned line_bytes) {
    send_.reset();
    offset_ = 0;
    auto copy = outbox_->Open(StoredKind::FAX, CallInfo{"5552", "", ""}, MakeStationId("FAR END"),
                              context_.report);
    ASSERT_TRUE(copy);
    send_ = std::make_unique<ScriptedSend>(std::move(copy), context_, line_bytes);
    ASSERT_TRUE(send_->Header(std::vector<uint8_t>(61, ' ')));
  }
  void TearDown() override {
    send_.reset();
    setter_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Pages of a block of text each, mostly blanks: a few seconds each on
  // the line at 9,600 bit/s, so that several fit AHEAD_SECONDS.
  static std::string Text(unsigned pages) {
    std::string text;
    for (unsigned page = 1; page <= pages; ++page) {
      for (unsigned line = 0; line < 24; ++line) {
        std::string words = "page " + std::to_string(page) + " line " + std::to_string(line);
        text += words + std::string(78 - words.size(), ' ') + "\r\n";
      }
      if (page < pages) text += "\f";
    }
    return text;
  }
  // Hands the board blocks of text until the last, asking for room after
  // each as the board does before its LOAD_DATA. Returns the room after
  // the block that stopped it: nothing, held; false, lost; true once all
  // but the last block are in (offset_ then points at the last one).
  std::optional<bool> Feed(const std::string& text) {
    for (;;) {
      std::size_t size = std::min<std::size_t>(1960, text.size() - offset_);
      if (offset_ + size >= text.size()) return true;
      auto block = reinterpret_cast<const uint8_t*>(text.data() + offset_);
      EXPECT_TRUE(send_->Block({block, size}));
      offset_ += size;
      auto room = send_->Room();
      if (!room || !*room) return room;
    }
  }
  void LastBlock(const std::string& text) {
    auto block = reinterpret_cast<const uint8_t*>(text.data() + offset_);
    ASSERT_TRUE(send_->Block({block, text.size() - offset_}));
  }
  std::string Report() {
    std::lock_guard lock(mutex_);
    return report_;
  }

  std::string dir_;
  std::optional<Outbox> outbox_;
  std::optional<PageSetter> setter_;
  FaxSendContext context_;
  std::unique_ptr<ScriptedSend> send_;
  std::size_t offset_ = 0;
  std::mutex mutex_;
  std::string report_;
};

// Up to MEMORY_PAGES pages the fax is sent whole, after its last block,
// with headers that know the total: no call before.
TEST_F(BoardSendTest, AFaxThatFitsTheMemoryWaitsForItsLastBlock) {
  std::string text = Text(MEMORY_PAGES);
  EXPECT_EQ(Feed(text), std::optional<bool>(true));
  LastBlock(text);
  EXPECT_FALSE(send_->BeginFinish());
  EXPECT_TRUE(send_->Documents().empty());
  EXPECT_EQ(Report().find("goes out as it comes"), std::string::npos) << Report();
}

// A long fax: the call starts with the pages complete once the text fills
// one more than MEMORY_PAGES; the program is held while a document waits
// and the pages ahead would take AHEAD_SECONDS, and let go as the far end
// confirms. Where pages are short on the line the waiting document grows
// instead of adding a phase B a page; where one page takes longer than
// AHEAD_SECONDS the program is let go whenever nothing waits, so that the
// call always has its next page. What the far end took is the outbox's
// TIFF, page for page.
TEST_F(BoardSendTest, ALongFaxStartsEarlyHoldsTheProgramAndKeepsTheLineFed) {
  struct Case {
    const char* name;
    unsigned line_bytes;  // a page on the line, at 9,600 bit/s
    bool grows;           // documents of several pages after the first
  };
  const Case kCases[] = {
      {"pages of about 7 s", 8000, true},
      {"pages of about 50 s", 60000, false},
  };
  constexpr unsigned PAGES = 20;
  std::string text = Text(PAGES);
  unsigned fax = 1;  // the fixture's own send is fax-0001
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MakeSend(c.line_bytes);
    std::string stem = dir_ + "/outbox/fax-000" + std::to_string(++fax);
    bool held = false;
    for (std::optional<bool> room; (room = Feed(text)) != std::optional<bool>(true);) {
      ASSERT_FALSE(room) << "lost: " << Report();
      held = true;
      // Held: nothing changes until the far end confirms a page.
      EXPECT_FALSE(send_->Room());
      send_->Confirm(1);
      for (int tries = 0; !(room = send_->Room()); ++tries) {
        ASSERT_LT(tries, PAGES) << Report();
        send_->Confirm(1);
      }
      ASSERT_TRUE(*room) << Report();
    }
    EXPECT_TRUE(held);
    EXPECT_NE(Report().find(linux::BaseName(stem) + " fills more than " +
                            std::to_string(MEMORY_PAGES) + " pages"),
              std::string::npos) << Report();
    LastBlock(text);
    ASSERT_TRUE(send_->BeginFinish());
    std::optional<bool> sent;
    for (int tries = 0; !(sent = send_->Finished()); ++tries) {
      ASSERT_LT(tries, 500) << Report();
      // Once the far end has ended, the call's thread is a moment behind.
      if (send_->Ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else {
        send_->Confirm(1);
      }
    }
    EXPECT_TRUE(*sent) << Report();

    auto documents = send_->Documents();
    ASSERT_GE(documents.size(), 2u);
    EXPECT_EQ(documents.front().size(), MEMORY_PAGES);
    if (c.grows) {
      EXPECT_LT(documents.size(), (PAGES - MEMORY_PAGES) / 2) << "documents grew while they waited";
    }
    auto outbox = ReadTiffPages(stem + ".tif");
    ASSERT_EQ(outbox.size(), PAGES);
    std::size_t page = 0;
    for (const auto& document : documents) {
      for (const auto& got : document) {
        ASSERT_LT(page, outbox.size());
        EXPECT_TRUE(got.bits == outbox[page].bits) << "page " << page + 1;
        EXPECT_EQ(outbox[page].page_count, 0u);
        ++page;
      }
    }
    EXPECT_EQ(page, PAGES);
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/outbox")) {
    EXPECT_EQ(entry.path().filename().string().find(".stretch-"), std::string::npos)
        << entry.path();
  }
}

// A far end that has taken every page given, with none waiting, ends the
// call as T.30 does: the program's next block is refused, with the
// result of a dropped call, and the report says why.
TEST_F(BoardSendTest, ACallThatRunsOutOfPagesFailsTheSend) {
  std::string text = Text(MEMORY_PAGES + 4);
  // The first block that completes a page past the memory starts the call.
  for (;;) {
    std::size_t size = 1960;
    auto block = reinterpret_cast<const uint8_t*>(text.data() + offset_);
    ASSERT_TRUE(send_->Block({block, size}));
    offset_ += size;
    ASSERT_EQ(send_->Room(), std::optional<bool>(true)) << Report();
    if (Report().find("goes out as it comes") != std::string::npos) break;
    ASSERT_LT(offset_ + 1960, text.size());
  }
  send_->Confirm(MEMORY_PAGES);
  send_->WaitEnded();
  auto block = reinterpret_cast<const uint8_t*>(text.data() + offset_);
  ASSERT_TRUE(send_->Block({block, 1960}));
  // The call's thread is a moment behind the far end's end.
  std::optional<bool> room;
  for (int tries = 0; (room = send_->Room()) != std::optional<bool>(false); ++tries) {
    ASSERT_LT(tries, 100) << Report();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(send_->FailureResult(),
            T30Result(t30::Completion::CALLDROPPED, t30::Role::CALLER).value());
  EXPECT_NE(Report().find("the line took the pages faster than the program gave them: the call "
                          "ended after " + std::to_string(MEMORY_PAGES) + " pages"),
            std::string::npos) << Report();
  send_->Abandon(send_->FailureResult(), "the far end did not take the document");
}

}  // namespace
}  // namespace qxfax::test
