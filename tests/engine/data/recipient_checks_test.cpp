// The failed-recipients group: the question is asked only when the host answered
// with a group id, and a failure to show the group is reported in a box.
#include "engine/data/recipient_checks.h"

#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

namespace qdx::engine {
namespace {

using test::EngineTest;

TEST_F(EngineTest, FailedGroupQuestionOnlyForACreatedGroup) {
  TFailedGroupRequest request;
  request.IssuesCount = 2;
  request.EntityIDs = u"C1,C2";
  request.MainTable = u"CONTACT";
  WideString name;
  // The host made no group: its id stays empty, so nothing is asked.
  CreateFailedMergeGroup(*engine, request, name);
  EXPECT_EQ(name.rfind(u"MM Issues ", 0), 0u);
  EXPECT_TRUE(prompt_script::recorded().empty());
  ASSERT_EQ(firedIds(), std::vector<DISPID>{enginew::kOnRequestCreateAdHocGroup});

  host->answer = [](DISPID id, enginew::IParams* bag) {
    if (id == enginew::kOnRequestCreateAdHocGroup) test::SetParam(bag, u"GroupID", Variant(u"G7"));
    if (id == enginew::kOnRequestViewGroup) test::SetParam(bag, u"Error", Variant(u"No view"));
    return S_OK;
  };
  prompt_script::pushAnswer(IDYES);
  const WideString first = name;
  CreateFailedMergeGroup(*engine, request, name);
  EXPECT_EQ(name, first);
  const auto prompts = prompt_script::recorded();
  ASSERT_GE(prompts.size(), 2u);
  EXPECT_EQ(prompts.front().text,
            u"2 error(s) occurred during the merge. The group \"" + name +
                u"\" has been created for the failed merge(s). Would you like to view the group?");
  EXPECT_EQ(prompts.back().text, u"There was an error trying to display the Group G7. No view.");
  EXPECT_EQ(host->events.back().id, enginew::kOnRequestViewGroup);
}

TEST_F(EngineTest, FailedGroupNotAskedAfterACancelOrWithoutIssues) {
  TFailedGroupRequest request;
  WideString name;
  CreateFailedMergeGroup(*engine, request, name);
  request.IssuesCount = 1;
  request.Canceled = true;
  CreateFailedMergeGroup(*engine, request, name);
  EXPECT_TRUE(host->events.empty());
  EXPECT_TRUE(name.empty());
}

}  // namespace
}  // namespace qdx::engine
