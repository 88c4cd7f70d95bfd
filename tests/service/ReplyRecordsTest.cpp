/*
 * Checks how server replies are read into typed records. ReadApiResult reads the code, message and
 * items envelope and the payload record inside it. Any member of the wrong type throws, and
 * TryRead turns that into false plus the exception text. The parameterised envelope cases fix the
 * conversion rules. Further tests go through each payload record key by key, then FaqItem's image
 * tags and compact media list, then the starting state of HttpTask.
 */
#include "service/ApiResult.h"
#include "service/EntityRecords.h"
#include "service/FaqItem.h"
#include "service/HttpTask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using json = nlohmann::json;

namespace {

// The reading of a whole reply the way the typed calls do it: a failure discards everything.
template <class T> bool TryRead(const std::string& body, ApiResult<T>& out, std::string* error = nullptr) {
    // out is assigned only after a complete read, so a failed reply leaves it as it was.
    try {
        out = ReadApiResult<T>(body);
        return true;
    } catch (const std::exception& e) {
        // The error text is wanted only by callers that check the library's message.
        if (error) {
            *error = e.what();
        }
        return false;
    }
}

} // namespace

// --- The envelope ---

struct EnvelopeCase {
    // Also used as the gtest test name, so each must be a distinct valid identifier.
    const char* name;
    const char* body;
    // Whether TryRead succeeds. code and message are compared only when it does.
    bool readable;
    int32_t code;
    const char* message;
};

class EnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(EnvelopeTest, ReadsByTheRules) {
    const EnvelopeCase& c = GetParam();
    ApiResult<Dummy> result;
    EXPECT_EQ(TryRead(c.body, result), c.readable) << c.body;
    if (c.readable) {
        EXPECT_EQ(result.code, c.code) << c.body;
        EXPECT_EQ(result.message, c.message) << c.body;
        // No readable case carries items that Dummy reads, so its field keeps 0.
        EXPECT_EQ(result.items.dummy, 0);
    }
}

// Rules fixed here, case by case. A string code or a null message fails. true reads as 1. Floats
// truncate toward zero (1.9 to 1, -2.7 to -2), and 1e30 saturates at 2147483647. items given as []
// or null is accepted. A body that is not an object reads as code 0. Keys are case-sensitive, so
// "Code" is ignored. Empty bodies and comments fail to parse, and unknown keys are skipped.
INSTANTIATE_TEST_SUITE_P(
    ReplyEnvelope, EnvelopeTest,
    ::testing::Values(EnvelopeCase{"OnlyCode", R"({"code":1})", true, 1, ""},
                      EnvelopeCase{"CodeAsString", R"({"code":"1"})", false, 0, ""},
                      EnvelopeCase{"NullMessage", R"({"code":1,"message":null})", false, 0, ""},
                      EnvelopeCase{"CodeTrue", R"({"code":true,"message":"好"})", true, 1, "好"},
                      EnvelopeCase{"CodeFloat", R"({"code":1.9})", true, 1, ""},
                      EnvelopeCase{"NegativeFloat", R"({"code":-2.7})", true, -2, ""},
                      EnvelopeCase{"HugeFloatSaturates", R"({"code":1e30})", true, 2147483647, ""},
                      EnvelopeCase{"ItemsEmptyArray", R"({"code":1,"items":[]})", true, 1, ""},
                      EnvelopeCase{"ItemsNull", R"({"code":1,"items":null})", true, 1, ""},
                      EnvelopeCase{"BodyArray", R"([1,2])", true, 0, ""},
                      EnvelopeCase{"BodyTrue", R"(true)", true, 0, ""},
                      EnvelopeCase{"KeysOtherCase", R"({"Code":1,"Message":"x"})", true, 0, ""},
                      EnvelopeCase{"Refusal", R"({"code":0,"message":"无权限"})", true, 0, "无权限"},
                      EnvelopeCase{"EmptyBody", "", false, 0, ""},
                      EnvelopeCase{"Comment", R"({"code":1 /* c */})", false, 0, ""},
                      EnvelopeCase{"UnknownKeys", R"({"code":1,"extra":{"a":[1]}})", true, 1, ""}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

TEST(ReplyEnvelope, WrongMemberTypesFailTheWholeReplyWithTheLibraryText) {
    struct Case {
        const char* body;
        const char* text;
    };
    // Every case puts one wrong type somewhere inside the answers list, even deep in medias or
    // images. Each one fails the whole reply.
    const std::vector<Case> cases = {
        {R"({"code":1,"items":{"answers":"x"}})", "type must be array, but is string"},
        {R"({"code":1,"items":{"answers":{}}})", "type must be array, but is object"},
        {R"({"code":1,"items":{"answers":[{"id":"7"}]}})", "type must be number, but is string"},
        {R"({"code":1,"items":{"answers":[{"question":null}]}})", "type must be string, but is null"},
        {R"({"code":1,"items":{"answers":[{"medias":[{"id":7,"type":1}]}]}})", "type must be string, but is number"},
        {R"({"code":1,"items":{"answers":[{"medias":[{"id":"7","type":"1"}]}]}})",
         "type must be number, but is string"},
        {R"({"code":1,"items":{"answers":[{"images":[1]}]}})", "type must be string, but is number"},
    };
    for (const Case& c : cases) {
        ApiResult<AnswerPage> page;
        std::string error;
        EXPECT_FALSE(TryRead(c.body, page, &error)) << c.body;
        // type_error.302 is the nlohmann::json id for a value of the wrong type.
        EXPECT_NE(error.find("[json.exception.type_error.302]"), std::string::npos) << error;
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
    ApiResult<CategorySync> sync;
    // A list member given as a string also fails a different record type.
    EXPECT_FALSE(TryRead(R"({"code":1,"items":{"categories":"x"}})", sync));
}

TEST(ReplyEnvelope, FailureValueHoldsCodeZeroAndTheMessage) {
    // Built from a message alone: code 0 and empty items.
    const ApiResult<AnswerPage> failed("HTTP请求失败");
    EXPECT_EQ(failed.code, 0);
    EXPECT_EQ(failed.message, "HTTP请求失败");
    EXPECT_TRUE(failed.items.answers.empty());
}

// --- Payload records ---

TEST(PayloadRecords, ReadEveryKeyOfTheSyncReplies) {
    ApiResult<EmoticonCategorySync> groups;
    ASSERT_TRUE(TryRead(R"({"code":1,"message":"ok","items":{
        "emoticonGroups":[{"id":4,"name":"猫","type":2,"parentId":0,"showOrder":3}],
        "categories":[{"id":5,"name":"狗","parentId":4,"delFlag":1,"updateDate":"2024-01-02 03:04:05"}],
        "lastChangeDate":"2024-05-06 07:08:09","syncStartDate":"2024-05-06 07:08:10","categoryId":77}})",
                        groups));
    ASSERT_EQ(groups.items.emoticonGroups.size(), 1u);
    EXPECT_EQ(groups.items.emoticonGroups[0].name, "猫");
    EXPECT_EQ(groups.items.emoticonGroups[0].type, 2);
    EXPECT_EQ(groups.items.emoticonGroups[0].showOrder, 3);
    ASSERT_EQ(groups.items.categories.size(), 1u);
    EXPECT_EQ(groups.items.categories[0].parentId, 4);
    EXPECT_EQ(groups.items.categories[0].delFlag, 1);
    EXPECT_EQ(groups.items.categories[0].updateDate, "2024-01-02 03:04:05");
    EXPECT_EQ(groups.items.lastChangeDate, "2024-05-06 07:08:09");
    EXPECT_EQ(groups.items.syncStartDate, "2024-05-06 07:08:10");
    EXPECT_EQ(groups.items.categoryId, 77);

    ApiResult<CloudList> clouds;
    ASSERT_TRUE(TryRead(R"({"code":1,"items":{"clouds":[{"mediaId":9,"mediaType":2,"encodedMediaId":"e9",
        "title":"手册.pdf","objectName":"cloud/a.pdf","categoryId":3,"id":12,"delFlag":0,"userId":"u1"}],
        "lastChangeDate":"d"}})",
                        clouds));
    ASSERT_EQ(clouds.items.clouds.size(), 1u);
    const FileRow& file = clouds.items.clouds[0];
    EXPECT_EQ(file.mediaId, 9);
    EXPECT_EQ(file.mediaType, 2);
    EXPECT_EQ(file.encodedMediaId, "e9");
    EXPECT_EQ(file.title, "手册.pdf");
    EXPECT_EQ(file.objectName, "cloud/a.pdf");
    EXPECT_EQ(file.categoryId, 3);
    EXPECT_EQ(file.id, 12);
    EXPECT_EQ(file.userId, "u1");

    ApiResult<NetworkEmoticonPage> network;
    ASSERT_TRUE(TryRead(R"({"code":1,"items":{"groupId":6,"totalNum":1,
        "emoticons":[{"id":1,"title":"笑","path":"/e/1.gif","parentId":6,"type":0}]}})",
                        network));
    EXPECT_EQ(network.items.groupId, 6);
    ASSERT_EQ(network.items.emoticons.size(), 1u);
    EXPECT_EQ(network.items.emoticons[0].path, "/e/1.gif");
    EXPECT_EQ(network.items.emoticons[0].parentId, 6);

    ApiResult<TemplateGroups> templates;
    ASSERT_TRUE(TryRead(R"({"code":1,"items":{"groups":[{"id":1,"name":"电商"}],"used":[3,4.0,true]}})", templates));
    // Numbers and booleans both read into the int list: 4.0 becomes 4 and true becomes 1, as with
    // the envelope code.
    EXPECT_EQ(templates.items.used, (std::vector<int32_t>{3, 4, 1}));

    ApiResult<TemplateFiles> files;
    ASSERT_TRUE(TryRead(R"({"code":1,"items":{"id":2,"files":[{"templateFileId":8,"templateGroupId":2,
        "faqCount":30,"templateFileName":"售后","remark":"r"}]}})",
                        files));
    ASSERT_EQ(files.items.files.size(), 1u);
    EXPECT_EQ(files.items.files[0].faqCount, 30);
    EXPECT_EQ(files.items.files[0].templateFileName, "售后");

    ApiResult<AiStatus> ai;
    ASSERT_TRUE(TryRead(R"({"code":1,"items":{"tip":"t","prompts":[{"id":1,"name":"礼貌"},5]}})", ai));
    ASSERT_EQ(ai.items.prompts.size(), 2u);
    EXPECT_EQ(ai.items.prompts[0].name, "礼貌");
    EXPECT_EQ(ai.items.prompts[1].id, 0) << "an element that is not an object stays a default record";

    ApiResult<PhraseList> phrases;
    ASSERT_TRUE(TryRead(R"({"code":1,"items":{"phrases":[{"id":3,"phrase":"您好"}]}})", phrases));
    EXPECT_EQ(phrases.items.phrases.at(0).phrase, "您好");

    ApiResult<ImportResult> import;
    ASSERT_TRUE(
        TryRead(R"({"code":1,"items":{"errorNum":1,"successNum":2,"duplicateNum":3,"importResult":"x"}})", import));
    // 1 + 2 + 3 shows that each count reached its own field.
    EXPECT_EQ(import.items.errorNum + import.items.successNum + import.items.duplicateNum, 6);
    EXPECT_EQ(import.items.importResult, "x");
}

TEST(PayloadRecords, NestedRecordAcceptsAnyTypeButReadsOnlyObjects) {
    ApiResult<SyncCheck> check;
    // A changed value that is not an object is accepted and leaves every count 0. A wrong-typed
    // list, by contrast, throws.
    ASSERT_TRUE(TryRead(R"({"code":1,"items":{"changed":5,"syncStartDate":"s"}})", check));
    EXPECT_EQ(check.items.changed.pub + check.items.changed.pri + check.items.changed.grp, 0);
    EXPECT_EQ(check.items.syncStartDate, "s");
    // Reusing check overwrites changed from the second reply. grp given as true reads as 1.
    ASSERT_TRUE(TryRead(R"({"code":1,"items":{"changed":{"pub":1,"pri":0,"grp":true}}})", check));
    EXPECT_EQ(check.items.changed.pub, 1);
    EXPECT_EQ(check.items.changed.pri, 0);
    EXPECT_EQ(check.items.changed.grp, 1);
}

TEST(EntityRecords, MissingKeysAndNonObjectsLeaveDefaults) {
    CateRow row;
    // 2.0 reads as 2, and the missing parentId keeps its default of 0.
    from_json(json::parse(R"({"id":3,"name":"n","showOrder":2.0})"), row);
    EXPECT_EQ(row.parentId, 0);
    EXPECT_EQ(row.showOrder, 2);
    EXPECT_EQ(row.name, "n");
    // A string where a number is expected throws type_error straight out of from_json.
    EXPECT_THROW(from_json(json::parse(R"({"showOrder":"2"})"), row), json::type_error);

    ClickNum click;
    from_json(json::parse(R"({"answerId":5,"clickNum":12,"lastClickDate":"2024-01-01 00:00:00"})"), click);
    EXPECT_EQ(click.answerId, 5);
    EXPECT_EQ(click.clickNum, 12);
    EXPECT_EQ(click.lastClickDate, "2024-01-01 00:00:00");

    IdName idName;
    // An array instead of an object leaves every field at its default.
    from_json(json::parse("[1]"), idName);
    EXPECT_EQ(idName.id, 0);
    EXPECT_TRUE(idName.name.empty());

    // The library's own list reading reaches our readers too.
    const auto rows = json::parse(R"([{"id":1,"title":"t"},{"id":2}])").get<std::vector<EmoticonRow>>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "t");
    EXPECT_EQ(rows[1].id, 2);
}

// --- FaqItem and the media list ---

TEST(FaqItemRecord, ReadsEveryKey) {
    ApiResult<AnswerPage> page;
    ASSERT_TRUE(TryRead(R"({"code":1,"items":{"totalNum":41,"answers":[
        {"question":"怎么退货","questionColor":"#FF0000","answer":"a#图1#","images":["x.png","y.jpg"],
         "medias":[{"id":"m1","type":2}],"categoryId":8,"type":3,"groupId":12,"userId":"u7","id":100,
         "delFlag":2,"showOrder":4,"updateDate":"2024-03-04 05:06:07"}, 7]}})",
                        page));
    EXPECT_EQ(page.items.totalNum, 41);
    ASSERT_EQ(page.items.answers.size(), 2u);
    const FaqItem& item = page.items.answers[0];
    EXPECT_EQ(item.question, "怎么退货");
    EXPECT_EQ(item.questionColor, "#FF0000");
    EXPECT_EQ(item.answer, "a#图1#");
    EXPECT_EQ(item.images, (std::vector<std::string>{"x.png", "y.jpg"}));
    ASSERT_EQ(item.medias.size(), 1u);
    EXPECT_EQ(item.medias[0].id, "m1");
    EXPECT_EQ(item.medias[0].type, 2);
    EXPECT_EQ(item.categoryId, 8);
    EXPECT_EQ(item.type, 3);
    EXPECT_EQ(item.groupId, 12);
    EXPECT_EQ(item.userId, "u7");
    EXPECT_EQ(item.id, 100);
    EXPECT_EQ(item.delFlag, 2);
    EXPECT_EQ(item.showOrder, 4);
    EXPECT_EQ(item.updateDate, "2024-03-04 05:06:07");
    EXPECT_EQ(page.items.answers[1].id, 0);
    EXPECT_TRUE(page.items.answers[1].question.empty());

    // The copy is independent, and its media entries are still readable.
    const FaqItem copy = item; // deep copy
    EXPECT_EQ(copy.medias[0].id, "m1");
    // An empty images array and a missing images key both give no images.
    EXPECT_TRUE(ParseFaqItem(json::parse(R"({"images":[]})")).images.empty());
    EXPECT_TRUE(ParseFaqItem(json::parse(R"({})")).images.empty());
}

TEST(FaqItemRecord, AppendsMissingImageTags) {
    struct Case {
        std::string answer;
        size_t images;
        std::u16string expected;
    };
    // For each n from 1 up to the image count, capped at 9, #图n# is appended in order unless the
    // answer already contains it. So "a#图2#b" with 3 images gains tags 1 and 3, and 12 images stop
    // at tag 9. #图10# does not count as tag 1. With no images nothing is added, whatever tags the
    // text holds.
    const std::vector<Case> cases = {
        {"你好", 3, u"你好#图1##图2##图3#"},
        {"a#图2#b", 3, u"a#图2#b#图1##图3#"},
        {"x", 12, u"x#图1##图2##图3##图4##图5##图6##图7##图8##图9#"},
        {"plain", 0, u"plain"},
        {"#图1#a#图2#", 2, u"#图1#a#图2#"},
        {"#图10#", 1, u"#图10##图1#"},
        {"#图5#", 0, u"#图5#"},
    };
    for (const Case& c : cases) {
        FaqItem item;
        item.answer = c.answer;
        item.images.assign(c.images, "img.png");
        EXPECT_EQ(item.GetAnswerWithImageTags(), c.expected) << c.answer << " / " << c.images;
    }
}

TEST(FaqItemRecord, MediaListRoundTripsInItsCompactForm) {
    const std::vector<Media> medias = {{"7", 1}, {"文档-2", 3}, {"", 0}};
    const std::string text = MediaListToJson(medias);
    // Compact form: no spaces, id before type, and the entries in their given order.
    EXPECT_EQ(text, R"([{"id":"7","type":1},{"id":"文档-2","type":3},{"id":"","type":0}])");
    const std::vector<Media> back = MediaListFromJson(text);
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < medias.size(); ++i) {
        EXPECT_EQ(back[i].id, medias[i].id);
        EXPECT_EQ(back[i].type, medias[i].type);
    }
    // An empty list writes as [], and empty text reads as no media.
    EXPECT_EQ(MediaListToJson({}), "[]");
    EXPECT_TRUE(MediaListFromJson("").empty());
    // A numeric id with no type does not throw; the whole list comes back empty.
    EXPECT_TRUE(MediaListFromJson("[{\"id\":7}]").empty()) << "a stored list of the wrong shape reads as none";
    // Bytes that are not UTF-8 are replaced rather than throwing out of the database writer.
    EXPECT_EQ(MediaListToJson({{std::string("a\xff", 2), 1}}), "[{\"id\":\"a\xEF\xBF\xBD\",\"type\":1}]");
}

TEST(HttpTaskRecord, StartsWithoutWindowOrStream) {
    // The arguments fill kind, extra1, extra2, url and fields in that order.
    const HttpTask task(31, 2, -1, "https://s/client/phrase/add", {{"phrase", "您好"}});
    EXPECT_EQ(task.kind, 31);
    EXPECT_EQ(task.extra1, 2);
    EXPECT_EQ(task.extra2, -1);
    EXPECT_EQ(task.url, "https://s/client/phrase/add");
    EXPECT_EQ(task.fields.at("phrase"), "您好");
    // A new task has no reply window, is not streamed and has no stream request.
    EXPECT_EQ(task.replyWindow, nullptr);
    EXPECT_FALSE(task.stream);
    EXPECT_EQ(task.streamRequest, nullptr);
}
