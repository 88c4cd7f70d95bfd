#include "StandinFixture.h"

#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTransfers.h"
#include "service/ServiceMessages.h"

namespace {

// The window of an AI search: appends every streamed piece it receives, as the search windows do.
struct StreamWindow {
    // text holds the pieces joined in arrival order, and kinds holds the wParam of every streamed
    // message, including messages that carry no piece.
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
                               // Every other message returns nullopt and is left to
                               // RecordingWindow.
                               return std::nullopt;
                           }};
};

// Feeds consecutive slices of pieceSize bytes. substr clamps at the end, so "abcde" with size 2 is
// fed as "ab", "cd", "e". Finish returns whatever the cleaner still holds back.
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
    // The raw strings keep backslash-n as two characters. The cases show the cleaner dropping
    // double quotes and data: markers, turning a lone \n escape into a newline and dropping the
    // \n\n between events.
    const std::vector<Case> cases = {
        {R"("data:"Hi"\n\n")", u"Hi"},
        {R"(a\nb)", u"a\nb"},
        {R"("data:""第一行\n""\n\n""data:""第二行""\n\n")", u"第一行\n第二行"},
        {R"(say "x")", u"say x"},
        {"tail\\", u"tail\\"},
        {"", u""},
    };
    for (const Case& c : cases) {
        // A piece size larger than the text feeds it all in one call. An empty raw string skips
        // Feed entirely and relies on Finish alone.
        EXPECT_EQ(CleanInPieces(c.raw, c.raw.size() + 1), c.clean) << c.raw;
        // Whatever the piece size, the same text comes out.
        for (size_t piece : {1u, 2u, 3u, 5u}) {
            EXPECT_EQ(CleanInPieces(c.raw, piece), c.clean) << c.raw << " in pieces of " << piece;
        }
    }
    // A sequence cut off for good at the end shows as a replacement character, not lost silently.
    EXPECT_EQ(CleanInPieces("ok\xE4\xB8", 1), u"ok\uFFFD");
}

// The answer must not depend on how the network cuts the body: a marker that appears only once
// an earlier one is removed, an escape or a UTF-8 sequence split between pieces, a NUL.
TEST(StreamTextCleaning, SameTextHoweverTheBodyIsCut) {
    struct Case {
        std::string body;
        std::u16string clean;
    };
    // An example of a marker that appears only after another is removed is \"data:"n. Taking out
    // the quoted data: joins the backslash to n, and that escape then becomes a newline.
    const std::vector<Case> cases = {
        {R"(\"data:"n)", u"\n"},
        {R"("\n"data:"\n")", u""},
        {R"("data"data:":")", u"data:"},
        {R"(a\"\nb)", u"a\\\nb"},
        {R"(\\n)", u"\\\n"},
        {R"(x"\n\)", u"x\n\\"},
        {"\"data:\"第一行\\n\"\\n\\n\"\"data:\"第二行😀\"\\n\\n\"", u"第一行\n第二行😀"},
        {"\"data:\"\xE4\xB8\xE4\xB8\xAD\"\\n\\n\"", u"\uFFFD中"},
        {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE0\x80\xFF",
         u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\x80\x80\x80\x80\x80\xF0\x9F\x98\x80\\", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD😀\\"},
        {"a\xF0\x9F\x98", u"a\uFFFD"},
        {std::string("ab\0\"da\0ta:\"c\xE4\0\xB8\xAD", 16), u"abc\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        const std::string& body = c.body;
        const auto cleanInPieces = [&body](const std::vector<size_t>& cuts) {
            StreamTextCleaner cleaner;
            std::u16string text;
            size_t from = 0;
            for (size_t cut : cuts) {
                text += cleaner.Feed(std::string_view(body).substr(from, cut - from));
                from = cut;
            }
            text += cleaner.Feed(std::string_view(body).substr(from));
            return text + cleaner.Finish();
        };
        // With no cuts, the whole body goes in one Feed call. This is asserted first, so a wrong
        // expectation is reported once rather than for every split.
        ASSERT_EQ(cleanInPieces({}), c.clean) << body;
        // Bodies that contain a NUL byte skip the comparison with the one-shot Clean of the
        // converted text.
        if (body.find('\0') == std::string::npos) {
            EXPECT_EQ(c.clean, StreamTextCleaner::Clean(Utf8ToUtf16(body))) << body;
        }
        // Every pair of cut points is tried, including equal points and both ends, so empty pieces
        // are fed too. The work grows with the square of the body length.
        for (size_t first = 0; first <= body.size(); ++first) {
            for (size_t second = first; second <= body.size(); ++second) {
                ASSERT_EQ(cleanInPieces({first, second}), c.clean) << body << " cut at " << first << ", " << second;
            }
        }
        // The cuts stay below body.size(), so these splits never end with an empty piece.
        for (size_t piece = 1; piece <= 7; ++piece) {
            std::vector<size_t> cuts;
            for (size_t cut = piece; cut < body.size(); cut += piece) {
                cuts.push_back(cut);
            }
            EXPECT_EQ(cleanInPieces(cuts), c.clean) << body << " in pieces of " << piece;
        }
    }
}

using StreamedAnswer = StandinTest;

TEST_F(StreamedAnswer, OneByteAtATimeYieldsIntactChineseText) {
    UiTestHarness ui;
    StreamWindow search;
    // The expected text drops the double quotes around 客服, because the cleaner strips them. The
    // answer also holds a newline and a character outside the BMP.
    const std::string answer = "您好！退货请在订单页申请，七天内免运费。\n如有疑问😀请联系\"客服\"。";
    Service().SetAiAnswer(answer);
    Service().SetStreamStyle(1, 0);
    StreamRequest request;
    request.targetWindow = search.window.Handle();

    const std::u16string collected =
        HttpPostStream(Url("/client/ai/search/stream"), {{"keyword", "退货"}, {"ids", "7,3"}}, request);
    ui.PumpUntilIdle();

    const std::u16string expected = u"您好！退货请在订单页申请，七天内免运费。\n如有疑问😀请联系客服。";
    EXPECT_EQ(collected, expected);
    EXPECT_EQ(search.text, expected);
    EXPECT_EQ(search.text.find(u'\uFFFD'), std::u16string::npos);
    // More than 20 messages shows the answer arrived in many small pieces. Kind 1 is on every one
    // of them here, while a cancelled stream gives kind 2.
    EXPECT_GT(search.kinds.size(), 20u) << "the answer arrived in many pieces";
    EXPECT_TRUE(std::all_of(search.kinds.begin(), search.kinds.end(), [](WPARAM kind) { return kind == 1; }));

    // The recorded request must ask for an event stream and send no Expect header. It must carry
    // the keyword and the session token from the fixture's parameters.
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
    // cancelled is set before the call, so only the first piece arrives: one kind-2 message and
    // fewer than the ten characters. libcurl reports the aborted write as CURLE_WRITE_ERROR, and
    // the single attempt shows nothing is retried.
    request.cancelled = true;

    const std::u16string collected =
        HttpPostStream(Url("/client/ai/search/stream"), {{"keyword", "k"}, {"ids", ""}}, request);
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
    // A 401 clears loggedIn, records the status and posts one WM_KICK_OFF to the main window. The
    // thread stopper is never called, and the request is sent only once.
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
