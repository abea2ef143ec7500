// What the call tests share: a folder of their own, documents set as fax
// pages by the page library, the two ends' settings, and every event an end
// reports, kept in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "t30/events.h"
#include "t30/fax_call.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {

// Everything one end reported.
struct Reports {
  std::vector<t30::PhaseB> phase_b;
  std::vector<t30::PageReport> pages;
  std::vector<t30::CallEnd> ends;
  t30::CallObserver Observer();
};

class CallTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Sets pages pages of text at fine resolution (or standard) into a TIFF
  // named name; each page differs from the others. Returns its path.
  std::string MakeDocument(const std::string& name, unsigned pages, bool fine = true);
  // A caller sending documents as "CALLER 1", an answerer as "ANSWERER 2"
  // receiving into the folder "in".
  t30::CallSettings Caller(std::vector<std::string> documents) const;
  t30::CallSettings Answerer() const;

  // Checks that each received page's dots are those of the sent page of the
  // same number, row by row.
  void ExpectSamePages(const std::vector<FaxPage>& sent, const std::vector<t30::PageReport>& got);

  std::string dir_;
};

}  // namespace qxfax::test
