#pragma once

#include <chrono>
#include <string>

// Send counts outlive the session that made them. Every end of a session (exit, logout, restart,
// a session the service ended) reports the counts not yet reported, within a bounded time; what
// could not be sent waits in the account's folder and goes out at the next login of that account.
// UI thread.

// How long the end of a session and a login may wait for the reports.
inline constexpr std::chrono::milliseconds kSendCountReportBudget{5000};

// The counters of the reply sender (once the sends under way have ended) and the reports the task
// thread has not made (the one it is making is waited for): reported now while the session lives,
// with what an earlier session kept; what is left (the session is gone, the service cannot be
// reached or refuses it, the time is up) is kept for the account's next login. A report that is
// still under way when the time is up adds what the service did not count to the kept counts when
// it ends, on the task thread, at the latest when the program ends.
void ReportSendCountsAtSessionEnd(std::chrono::milliseconds budget = kSendCountReportBudget);
// After the login of an account: the counts its earlier session kept are reported; what still
// cannot be sent stays kept.
void ReportKeptSendCounts(std::chrono::milliseconds budget = kSendCountReportBudget);
// The file of the kept counts in the logged-in account's folder.
std::u16string KeptSendCountsPath();
