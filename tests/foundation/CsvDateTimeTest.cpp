/*
 * Checks CSV field quoting and line splitting, and date parsing, formatting and differences.
 * CsvQuoteField turns a UTF-16 field into a UTF-8 fragment without raw line breaks, and
 * CsvSplitLine reads such fragments back, so the round trip joins quoted fields with commas and
 * expects the same texts back. The Time helper puts every time on one fixed day, so millisecond
 * differences depend only on the clock fields.
 */
#include "foundation/Csv.h"
#include "foundation/DateTime.h"

#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(Csv, QuoteFieldEscapesAndQuotes) {
    // Line breaks become ^J and ^M and a caret is doubled, so a field never spans lines; only a
    // comma or a quote makes the field quoted, with inner quotes doubled.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"a,b", "\"a,b\""},
        {u"a\"b", "\"a\"\"b\""},
        {u"a\nb", "a^Jb"},
        {u"a\r\nb", "a^M^Jb"},
        {u"^", "^^"},
        {u"", ""},
        {u"退款,政策", "\"\xE9\x80\x80\xE6\xAC\xBE,\xE6\x94\xBF\xE7\xAD\x96\""},
    };
    for (const auto& [field, text] : cases) {
        EXPECT_EQ(CsvQuoteField(field), text);
    }
}

TEST(Csv, SplitLineReadsFields) {
    // A quote inside an unquoted field is kept as text, text after a closing quote is appended, ^J
    // and ^^ are undone while an unknown escape or a lone trailing caret stays, and an empty line
    // gives no fields.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"\"a,b\",c", {"a,b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"x\"\"y\"", {"x\"y"}},
        {"ab\"cd\",e", {"ab\"cd\"", "e"}},
        {"\"ab\"cd,e", {"abcd", "e"}},
        {"a^Jb,^^J", {"a\nb", "^J"}},
        {"a^Xb^", {"a^Xb^"}},
        {"", {}},
    };
    for (const auto& [line, fields] : cases) {
        // Starts non-empty to show that the call clears earlier contents.
        std::vector<std::string> out = {"stale"};
        EXPECT_EQ(CsvSplitLine(out, line), fields.size()) << line;
        EXPECT_EQ(out, fields) << line;
    }
}

TEST(Csv, FieldsSurviveARoundTrip) {
    const std::vector<std::u16string> fields = {
        u"plain", u"逗号,引号\"和^脱字符", u"line\nfeed\rreturn\r\n", u"^J^^M", u"\"\"", u",", u"", u"末尾^",
    };
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        line += (i ? "," : "") + CsvQuoteField(fields[i]);
    }
    ASSERT_EQ(line.find('\n'), std::string::npos);
    std::vector<std::string> out;
    ASSERT_EQ(CsvSplitLine(out, line), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(out[i], Utf16ToUtf8(fields[i])) << i;
    }
}

SYSTEMTIME Time(int h, int m, int s, int ms) {
    SYSTEMTIME st = ParseDateTime("2024-01-01 00:00:00");
    st.wHour = static_cast<uint16_t>(h);
    st.wMinute = static_cast<uint16_t>(m);
    st.wSecond = static_cast<uint16_t>(s);
    st.wMilliseconds = static_cast<uint16_t>(ms);
    return st;
}

TEST(DateTime, ParseReadsSixNumbers) {
    const SYSTEMTIME st = ParseDateTime("2024-05-01 08:30:09");
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 5);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 8);
    EXPECT_EQ(st.wMinute, 30);
    EXPECT_EQ(st.wSecond, 9);
    EXPECT_EQ(st.wMilliseconds, 0);
    // An empty string parses to 1970-01-01 01:01:01, and a date alone parses to midnight.
    EXPECT_EQ(FormatDateTime(ParseDateTime("")), "1970-01-01 01:01:01");
    EXPECT_EQ(FormatDateTime(ParseDateTime("2024-05-01")), "2024-05-01 00:00:00");
    EXPECT_EQ(FormatDateTime(ParseDateTimeW(u"2023-12-31 23:59:58")), "2023-12-31 23:59:58");
}

TEST(DateTime, Differences) {
    const SYSTEMTIME a = ParseDateTime("2024-01-01 00:00:00");
    const SYSTEMTIME b = ParseDateTime("2024-01-01 00:01:00");
    EXPECT_EQ(DiffSeconds(a, b), 60);
    EXPECT_EQ(DiffSeconds(b, a), -60);
    // 1 second to midnight, then 31 days of January and 29 of February.
    EXPECT_EQ(DiffSeconds(ParseDateTime("2023-12-31 23:59:59"), ParseDateTime("2024-03-01 00:00:00")),
              60 * 86400 + 1); // across a leap day
    EXPECT_EQ(DiffMilliseconds(Time(10, 0, 0, 900), Time(10, 0, 1, 100)), 200);
    EXPECT_EQ(DiffMilliseconds(Time(10, 0, 1, 100), Time(10, 0, 0, 900)), -1);
    EXPECT_EQ(DiffMilliseconds(Time(10, 0, 0, 900), Time(10, 0, 0, 100)), -800);
    // A date the calendar refuses counts as the zero time (1601), far before any real date.
    EXPECT_LT(DiffSeconds(a, ParseDateTime("2024-13-40 00:00:00")), 0);
}

} // namespace
