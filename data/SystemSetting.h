#pragma once

#include <string>
#include <vector>

// The per-account settings record: every option of the settings window, the layout the
// knowledge-base window keeps between runs, and the sync watermarks.
struct SystemSetting {
    std::u16string account; // login name; the account file is written only when set
    bool layoutleft = true;
    bool showFloat = false;
    std::u16string publicupdatedate;
    std::u16string privateupdatedate;
    std::u16string groupupdatedate;
    std::u16string emoticonprivateupdatedate;
    std::u16string emoticonpublicupdatedate;
    std::u16string emoticongroupupdatedate;
    std::u16string cloudupdatedate;
    bool sendctrl = false;
    bool senddirect = true;
    bool senddirecticon = true;
    bool senddirecthotkey = true;
    bool restoreclipboard = false;
    bool showphrase = true;
    int showphraselen = 15;
    int showphraseline = 0;
    bool emoticonautokeyword = true;
    bool SorbBottom = true;
    bool SorbRight = true;
    bool FaqAttachLeft = false;
    int tagHeightPub = 120;
    int tagHeightPri = 120;
    int tagHeightGrp = 120;
    int tagHeightEmoticonPub = 120;
    int tagHeightEmoticonPri = 120;
    int tagHeightEmoticonGrp = 120;
    int tagHeightEmoticonNet = 120;
    int winMode = 2;         // 1 follow, 2 standby
    int cateMode = 1;        // in use this run
    int cateModeToStore = 1; // takes effect at the next start
    bool cateIcon = true;
    bool showfaqimage = false;
    int cateColorPub = 1;
    int cateColorPri = 2;
    int cateColorGrp = 3;
    bool cateColorAdapt = false;
    bool topmost = true;
    int groupId = 0;
    int departmentId = 0;
    bool firstRun = true;
    bool firstRunAtStart = true;
    std::u16string fontCode = u"1";
    std::u16string fontCode2 = u"11";
    int fontNumber = 1;
    int fontSize = 30;
    std::vector<std::string> excludedApps;
    std::u16string usedemoji;
    int sendInterval = 1; // 0 short, 1 normal, 2 long, 3 longer
    int sendModeQn = 0;   // 1 fast, 2 normal, 0 not read yet
    bool simulateclick = true;
    bool addaslocalfile = false;
    bool searchscopepub = true;
    bool searchscopepri = true;
    bool searchscopegrp = true;
    bool catefoldmode = true;        // in use this run
    bool catefoldmodeToStore = true; // takes effect at the next start
    std::u16string currentDepartments;
    std::u16string storedDepartments;
    int globalSearchScope = 0; // 0 local, 1 AI
    int tagOrderFirst = 1;
    int tagOrderSecond = 2;
    int tagOrderThird = 3;
    bool videocover = true;
    bool keywordviewlimit = true;

    void SetFontSizeMin() { SetFont(u"7", u"71", 7, 20); }
    void SetFontSizeSmall() { SetFont(u"2", u"21", 2, 25); }
    void SetFontSizeBig() { SetFont(u"1", u"11", 1, 30); }
    void SetFontSizeHuge() { SetFont(u"6", u"61", 6, 35); }
    void SetFontSizeMax() { SetFont(u"8", u"81", 8, 40); }
    bool IsFontSizeMin() const { return fontCode == u"7"; }
    bool IsFontSizeSmall() const { return fontCode == u"2"; }
    bool IsFontSizeHuge() const { return fontCode == u"6"; }
    bool IsFontSizeMax() const { return fontCode == u"8"; }

    bool IsTopmostMode() const { return winMode == 1 && !showFloat; }
    bool IsDockMode() const { return winMode == 2 && !showFloat; }

    // Brings values read from the file into range, for the primary screen.
    void Validate();
    // The same against a given screen size in device pixels.
    void ValidateForScreen(int screenWidth, int screenHeight);

private:
    void SetFont(const char16_t* code, const char16_t* code2, int number, int size) {
        fontCode = code;
        fontCode2 = code2;
        fontNumber = number;
        fontSize = size;
    }
};
