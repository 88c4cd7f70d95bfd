/*
 * Checks the functions that fold service replies into the client's caches: template groups, files
 * and answers into a TemplateConf, the AI tip and prompt list, and chosen ids into a stream
 * request. Each test builds a cache, applies one or more reply structs and inspects what is left.
 * Group builds a CateRow, and GroupNames reads a cache's group names back in list order. Order
 * matters in the file test: groups must be applied before files, and files before answers, because
 * each step is refused unless the cache already holds its owner.
 */
#include "service/TaskReplies.h"

#include <gtest/gtest.h>

namespace {

// Sets only id and name; the UTF-8 name comes back as UTF-16 once applied, as the expected u16
// names show.
CateRow Group(int id, const std::string& name) {
    CateRow row;
    row.id = id;
    row.name = name;
    return row;
}

// Keeps list order, so the expectations check the order of the groups as well as their names.
std::vector<std::u16string> GroupNames(const TemplateConf& cache) {
    std::vector<std::u16string> names;
    for (const auto& group : cache.groups) {
        names.push_back(group->name);
    }
    return names;
}

TEST(TaskReplies, TemplateGroupsReplaceTheListAndARepeatedIdReusesItsGroup) {
    TemplateConf cache;
    cache.groups.push_back(std::make_unique<TemplateGroup>());
    cache.groups.back()->id = 7;
    cache.groups.back()->name = u"旧的";
    // Group 7 and used id 9 are gone afterwards, so the reply replaces the list and the used ids
    // rather than merging into them.
    cache.usedIds = {9};

    TemplateGroupsReply reply;
    reply.groups = {Group(3, "电商"), Group(3, "电商（改）"), Group(-1, "草稿"), Group(-1, "草稿二")};
    // Used ids are deduplicated in first-seen order: {31, 31, 32} becomes {31, 32}.
    reply.used = {31, 31, 32};
    ApplyTemplateGroups(cache, reply);
    // The group of id 0 stays; id 3 comes once, renamed by its later row; rows without an id each get one.
    EXPECT_EQ(GroupNames(cache), (std::vector<std::u16string>{u"全部模板", u"电商（改）", u"草稿", u"草稿二"}));
    EXPECT_EQ(cache.usedIds, (std::vector<int32_t>{31, 32}));
}

TEST(TaskReplies, FilesAndRepliesOfATemplateOnlyWhenTheCacheHoldsItsOwner) {
    TemplateConf cache;
    TemplateGroupsReply groups;
    groups.groups = {Group(3, "电商")};
    ApplyTemplateGroups(cache, groups);

    TemplateFilesReply files;
    files.groupId = 4;
    files.files.resize(1);
    files.files[0].templateFileId = 31;
    // Only group 3 was applied, so files for group 4 are refused and group 3 gets none of them.
    EXPECT_FALSE(ApplyTemplateFiles(cache, files));
    EXPECT_TRUE(cache.FindGroup(3)->files.empty());

    files.groupId = 3;
    // With the owner present, the UTF-8 name and remark arrive as UTF-16, and faqCount becomes
    // replyCount.
    files.files[0].templateGroupId = 3;
    files.files[0].faqCount = 2;
    files.files[0].templateFileName = "售后";
    files.files[0].remark = "常用";
    ASSERT_TRUE(ApplyTemplateFiles(cache, files));
    const TemplateFile* file = cache.FindTemplateFile(31);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, u"售后");
    EXPECT_EQ(file->remark, u"常用");
    EXPECT_EQ(file->replyCount, 2);

    TemplateAnswersReply answers;
    answers.fileId = 99;
    answers.answers.resize(2);
    // No file 99 exists, so the answers are refused; file 31, added above, takes them.
    EXPECT_FALSE(ApplyTemplateAnswers(cache, answers));
    answers.fileId = 31;
    answers.answers[0].question = u"退货";
    answers.answers[0].answer = u"请申请#图1#";
    ASSERT_TRUE(ApplyTemplateAnswers(cache, answers));
    // The second answer is left default and is still kept, so the count follows the reply's rows
    // rather than their content.
    ASSERT_EQ(cache.FindTemplateFile(31)->replies.size(), 2u);
    EXPECT_EQ(cache.FindTemplateFile(31)->replies[0]->answer, u"请申请#图1#");
}

TEST(TaskReplies, AnEmptyTipKeepsThePreviousOneAndPromptsAlwaysReplace) {
    std::u16string tip = u"旧提示";
    std::vector<AiPrompt> prompts(3);
    AiStatusReply reply;
    reply.prompts = {IdName{5, "亲切"}};
    // The reply's tip is empty, so the old tip survives, while the three default prompts are
    // replaced by the reply's single one.
    ApplyAiStatus(tip, prompts, reply);
    EXPECT_EQ(tip, u"旧提示");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].id, 5);
    EXPECT_EQ(prompts[0].prompt, u"亲切");

    reply.tip = u"新提示";
    reply.prompts.clear();
    ApplyAiStatus(tip, prompts, reply);
    EXPECT_EQ(tip, u"新提示");
    // An empty prompt list in the reply empties the local list; prompts have no keep-previous rule
    // like the tip.
    EXPECT_TRUE(prompts.empty());
}

TEST(TaskReplies, ChosenIdsAreAddedOnce) {
    StreamRequest request;
    request.values = {3};
    // 3 is already present and 7 repeats, so only 7 and 8 are appended, in the order they are
    // first seen.
    AppendChosenIds(request, {7, 3, 7, 8});
    EXPECT_EQ(request.values, (std::vector<int32_t>{3, 7, 8}));
}

} // namespace
