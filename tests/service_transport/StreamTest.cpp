#include "StandinFixture.h"

#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTransfers.h"
#include "service/ServiceMessages.h"

namespace {

// The window of an AI search: appends every streamed piece it receives, as the search windows do.
struct StreamWindow {
    std::u16string text;
    std::vector<WPARAM> kinds;
    RecordingWindow window{u"parlavox_TestStreamWnd", u"",
                           [this](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                               if (message == WM_AI_SEARCH_STREAM) {
                                   kinds.push_back(wParam);
                                   if (auto piece = TakeMessageValue<std::u16string>()) {
                                       text += *piece;
                                   }
                                   return 0;
                               }
                               return std::nullopt;
                           }};
};

std::u16string CleanInPieces(const std::string& raw, size_t pieceSize) {
    StreamTextCleaner cleaner;
    std::u16string text;
    for (size_t i = 0; i < raw.size(); i += pieceSize) {
        text += cleaner.Feed(std::string_view(raw).substr(i, pieceSize));
    }
    return text + cleaner.Finish();
}

} // namespace

TEST(StreamTextCleaning, RemovesTheMarkersOfTheEventStream) {
    struct Case {
        std::string raw;
        std::u16string clean;
    };
    const std::vector<Case> cases = {
        {R"("data:"Hi"\n\n")", u"Hi"},
        {R"(a\nb)", u"a\nb"},
        {R"("data:""第一行\n""\n\n""data:""第二行""\n\n")", u"第一行\n第二行"},
        {R"(say "x")", u"say x"},
        {"tail\\", u"tail\\"},
        {"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanInPieces(c.raw, c.raw.size() + 1), c.clean) << c.raw;
        // Whatever the piece size, the same text comes out.
        for (size_t piece : {1u, 2u, 3u, 5u}) {
            EXPECT_EQ(CleanInPieces(c.raw, piece), c.clean) << c.raw << " in pieces of " << piece;
        }
    }
    // A sequence cut off for good at the end shows as a replacement character, not lost silently.
    EXPECT_EQ(CleanInPieces("ok\xE4\xB8", 1), u"ok\uFFFD");
}

using StreamedAnswer = StandinTest;

TEST_F(StreamedAnswer, OneByteAtATimeYieldsIntactChineseText) {
    UiTestHarness ui;
    StreamWindow search;
    const std::string answer = "您好！退货请在订单页申请，七天内免运费。\n如有疑问😀请联系\"客服\"。";
    Service().SetAiAnswer(answer);
    Service().SetStreamStyle(1, 0);
    StreamRequest request;
    request.targetWindow = search.window.Handle();

    const std::u16string collected = HttpPostStream(Url("/client/ai/search/stream"), {{"keyword", "退货"}, {"ids", "7,3"}}, request);
    ui.PumpUntilIdle();

    const std::u16string expected = u"您好！退货请在订单页申请，七天内免运费。\n如有疑问😀请联系客服。";
    EXPECT_EQ(collected, expected);
    EXPECT_EQ(search.text, expected);
    EXPECT_EQ(search.text.find(u'\uFFFD'), std::u16string::npos);
    EXPECT_GT(search.kinds.size(), 20u) << "the answer arrived in many pieces";
    EXPECT_TRUE(std::all_of(search.kinds.begin(), search.kinds.end(), [](WPARAM kind) { return kind == 1; }));

    const standin::RecordedRequest sent = Server().Requests("/client/ai/search/stream").at(0);
    EXPECT_EQ(sent.Header("Accept"), "text/event-stream");
    EXPECT_FALSE(sent.HasHeader("Expect"));
    EXPECT_EQ(sent.Field("keyword"), "退货");
    EXPECT_EQ(sent.Header("token"), standin::kSampleToken);
}

TEST_F(StreamedAnswer, CancelKeepsThePieceThatArrivedAndStopsTheTransfer) {
    UiTestHarness ui;
    StreamWindow search;
    Service().SetAiAnswer("一二三四五六七八九十");
    Service().SetStreamStyle(20, 0);
    StreamRequest request;
    request.targetWindow = search.window.Handle();
    request.cancelled = true;

    const std::u16string collected = HttpPostStream(Url("/client/ai/search/stream"), {{"keyword", "k"}, {"ids", ""}}, request);
    ui.PumpUntilIdle();

    ASSERT_EQ(search.kinds, std::vector<WPARAM>{2});
    EXPECT_FALSE(collected.empty());
    EXPECT_EQ(search.text, collected);
    EXPECT_LT(collected.size(), 10u);
    EXPECT_EQ(GetLastTransfer().transportCode, CURLE_WRITE_ERROR);
    EXPECT_EQ(Attempts().size(), 1u);
}

TEST_F(StreamedAnswer, RefusalEndsTheSessionButLeavesTheTaskThread) {
    UiTestHarness ui;
    RecordingWindow mainWindow(u"parlavoxWnd");
    StreamWindow search;
    GlobalData& data = GlobalData::GetInstance();
    data.systemConf.mainWnd = mainWindow.Handle();
    data.loggedIn = true;
    int stops = 0;
    SetHttpThreadStopper([&stops] { ++stops; });
    Server().SetFault("/client/ai/search/stream", standin::Fault::Status(401));
    StreamRequest request;
    request.targetWindow = search.window.Handle();

    HttpPostStream(Url("/client/ai/search/stream"), {{"keyword", "k"}, {"ids", ""}}, request);
    ui.PumpUntilIdle();

    EXPECT_FALSE(data.loggedIn.load());
    EXPECT_EQ(data.lastHttpStatus.load(), 401);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(mainWindow.Count(WM_KICK_OFF), 1u);
    EXPECT_EQ(Server().CountRequests("/client/ai/search/stream"), 1u);
}
