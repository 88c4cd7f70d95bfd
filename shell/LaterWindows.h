#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>

// The sign-up, web-page, guide and settings windows as the login, the start and the menus reach
// them.

// The sign-up window, modal, without owner; an open one is brought to the front instead. True when
// the agent left it by the guide page's login button: the remembered login then names the new
// account, with automatic login on, for the caller to log in with.
bool RunSignUpWindow();
// The web-page window for a page of the web site: 1 when one with the title was open already (it is
// brought to the front), 2 after a new one ran modally.
int ShowWebWnd(std::u16string_view title, std::u16string_view address, int width, int height);
// "联系客服": the contact page, 600 x 600.
void ShowContactUsPage();
// The login window's contact button.
void OnContactClick();
// "服务条款" and "隐私协议": the terms and privacy pages, 600 x 600 (sign-up and settings).
void ShowTermsPage();
void ShowPrivacyPage();
// The first-run guide, modal, without owner; an open one is brought to the front instead.
void RunGuideWindow();
// The settings window on a page (2: the phrase bar), modal, without owner; an open one is brought
// to the front instead.
void OpenSettingWindow(int page = 0);
