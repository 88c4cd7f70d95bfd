/*
 * Gathers shared literals as inline constexpr views, so every unit that includes the header sees
 * one definition with nothing built at start-up. The groups cover file and folder names, a startup
 * registry entry, permission codes, captions, reply markers, separators, glyphs and colours, skin
 * images, hotkeys, chat app ids, clipboard format names, settings keys, database columns, a Base64
 * alphabet and one image size limit. Only the message function declared at the end builds its
 * text, and it does so at run time.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

// The literal strings that more than one unit needs, defined once. Wide ones (UTF-16) are what is
// shown, paths, class, format and atom names; narrow ones are plain ASCII handed to libraries.
// Secrets are not here: they are settings (AppSettings.h) with their built-in values as defaults.

// Files, folders and process. Folder names end with "\" and are joined to the program or data
// folder by the path getters.
inline constexpr std::u16string_view kUsersFolder = u"users\\";
// A single backslash, like the separator that already ends each folder constant. For example,
// kUsersFolder + name + kPathSeparator gives users\name\.
inline constexpr std::u16string_view kPathSeparator = u"\\";
// Bare names with no folder part, so they must be joined to a folder before use as paths.
inline constexpr std::u16string_view kConfFileName = u"conf.dat";
inline constexpr std::u16string_view kDbFileName = u"faq.edb";
// kDbFileName and kPlainDbFileName differ only in extension (.edb and .db), so choosing a file by
// stem alone cannot tell them apart.
inline constexpr std::u16string_view kPlainDbFileName = u"faq.db";
inline constexpr std::u16string_view kLocalFileListName = u"localfile.dat";
inline constexpr std::u16string_view kLogsFolder = u"logs\\";
inline constexpr std::u16string_view kLogFileName = u"log.log";
// The log, the older log file and the archive are three distinct names; none of them carries
// kLogsFolder.
inline constexpr std::u16string_view kOldLogFileName = u"log.dat";
inline constexpr std::u16string_view kLogArchiveName = u"log.zip";
inline constexpr std::u16string_view kCloudFileFolder = u"faqdata\\cloudfile\\";
inline constexpr std::u16string_view kImagesFolder = u"faqdata\\images\\";
inline constexpr std::u16string_view kEmoticonFolder = u"faqdata\\emoticon\\";
inline constexpr std::u16string_view kCoversFolder = u"faqdata\\covers\\";
inline constexpr std::u16string_view kTempFolder = u"faqdata\\temp\\";
// A relative file path rather than a folder, so it ends without a separator.
inline constexpr std::u16string_view kSetupFile = u"data\\setup.exe";
// Four export names share the stem export and differ only in extension: .csv, .zip, .kalvendo and
// .xls.
inline constexpr std::u16string_view kExportCsvName = u"export.csv";
inline constexpr std::u16string_view kExportZipName = u"export.zip";
inline constexpr std::u16string_view kExportPackageName = u"export.kalvendo";
inline constexpr std::u16string_view kExportXlsName = u"export.xls";
inline constexpr std::u16string_view kSendIntervalFile = u"sendinterval.json";
inline constexpr std::u16string_view kSupportEmojiFile = u"supportemoji.json";
// Carries its .exe extension, whereas the chat app ids below do not; kExeSuffix holds that suffix
// on its own.
inline constexpr std::u16string_view kProgramFileName = u"parlavox.exe";
inline constexpr std::u16string_view kCustomToolTipXml = u"CustomToolTip.xml";

// Start with the system.
inline constexpr std::u16string_view kRunKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The value name under kRunKey. A value stored under one name is not found under another, so
// renaming this loses sight of entries already written.
inline constexpr std::u16string_view kRunValueName = u"parlavox";

// Permission codes of the login reply's rights entries.
inline constexpr std::string_view kPermCopyPublic = "copy:public";
inline constexpr std::string_view kPermCopyGroup = "copy:group";
inline constexpr std::string_view kPermEditPublic = "edit:public";
inline constexpr std::string_view kPermEditPrivate = "edit:private";
inline constexpr std::string_view kPermEditGroup = "edit:group";
inline constexpr std::string_view kPermExportPublic = "export:public";
inline constexpr std::string_view kPermExportPrivate = "export:private";
inline constexpr std::string_view kPermExportGroup = "export:group";
inline constexpr std::string_view kPermManageGroupUser = "manage:group:user";
inline constexpr std::string_view kPermManageCloud = "manage:cloud";

// Scopes and documents.
inline constexpr std::u16string_view kRootPublic = u"公共分类";
inline constexpr std::u16string_view kRootPrivate = u"个人分类";
inline constexpr std::u16string_view kRootGroup = u"部门分类";
inline constexpr std::u16string_view kDocAll = u"全部文档";
inline constexpr std::u16string_view kDocLocal = u"本地文档";
inline constexpr std::u16string_view kDocCloud = u"云文档";
// Full-width brackets U+3010 and U+3011 rather than ASCII ones, so the prefix is three UTF-16
// units long and an ASCII bracket search does not find it.
inline constexpr std::u16string_view kCloudNamePrefix = u"【云】";
inline constexpr std::u16string_view kDocViewAll = u"all";
inline constexpr std::u16string_view kDocViewCloud = u"cloud";
inline constexpr std::u16string_view kDocViewLocal = u"local";
inline constexpr std::u16string_view kFileTypeAll = u"所有";
inline constexpr std::u16string_view kFileTypeMedia = u"影音";
inline constexpr std::u16string_view kFileTypeText = u"文稿";
inline constexpr std::u16string_view kFileTypeImage = u"图片";
inline constexpr std::u16string_view kFileTypeArchive = u"压缩包";
inline constexpr std::u16string_view kFileTypeOther = u"其他";
inline constexpr std::u16string_view kCaptionDocument = u"文档";
inline constexpr std::u16string_view kCaptionQuickReply = u"快捷回复";

// Reply markers: written by the reply editor, expanded when a reply is sent.
inline constexpr std::u16string_view kMarkSegment = u"#分段#";
inline constexpr std::u16string_view kMarkDate = u"#日期#";
inline constexpr std::u16string_view kMarkTime = u"#时间#";
// What a list shows for a reply whose answer is image tags only.
inline constexpr std::u16string_view kShownFileMark = u"【文件】";
inline constexpr std::u16string_view kShownImageMark = u"【图片】";

// Separators and whitespace.
inline constexpr std::u16string_view kImageListSeparator = u"|||";
inline constexpr std::u16string_view kListSeparator = u",";
inline constexpr std::u16string_view kHotkeyJoin = u"_";
inline constexpr std::u16string_view kTab = u"\t";
inline constexpr std::u16string_view kLf = u"\n";
inline constexpr std::u16string_view kCr = u"\r";
// kCrLf is kCr followed by kLf, so a search for kLf alone also stops inside a CRLF pair.
inline constexpr std::u16string_view kCrLf = u"\r\n";
inline constexpr std::u16string_view kBlank = u" ";
// Three ASCII dots, not the single character U+2026.
inline constexpr std::u16string_view kEllipsis = u"...";
// Ideographic spaces, not ASCII blanks, around the arrow.
inline constexpr std::u16string_view kCatePathSeparator = u"\u3000\u25B6\u3000";

// Glyphs and colours of list rows and tag bars.
inline constexpr std::u16string_view kGlyphExpand = u"\U0001F782";
inline constexpr std::u16string_view kGlyphCollapse = u"\U0001F783";
inline constexpr std::u16string_view kGlyphExpandText = u"▶";
inline constexpr std::u16string_view kGlyphCollapseText = u"▼";
inline constexpr std::u16string_view kGlyphAddCate = u"✚";
inline constexpr std::u16string_view kGlyphFolder = u"\U0001F4C1";
inline constexpr std::u16string_view kGlyphBack = u"\U0001F880";
inline constexpr std::u16string_view kGlyphReturn = u"↩";
// Eight hex digits after '#' in mixed case (#FFffffff, #ff104d20), so a text comparison treats
// #FFffffff and #FFFFFFFF as different.
inline constexpr std::u16string_view kColorAccent = u"#FF3A84FF";
inline constexpr std::u16string_view kColorWhite = u"#FFffffff";
inline constexpr std::u16string_view kColorFocusBorder = u"#FF1883d7";
inline constexpr std::u16string_view kColorPublicTree = u"#ff104d20";
inline constexpr std::u16string_view kColorPrivateTree = u"#ff003063";
inline constexpr std::u16string_view kColorGroupTree = u"#ff7F56D9";

// Skin images and control-name prefixes.
inline constexpr std::u16string_view kLoadingImage = u"image/loading.png";
inline constexpr std::u16string_view kLoadingImageMark = u"image/loading";
// Skin paths use forward slashes, unlike the backslash folder names above.
inline constexpr std::u16string_view kIconFileImage = u"image/file_image.png";
inline constexpr std::u16string_view kIconFileAudio = u"image/file_audio.png";
inline constexpr std::u16string_view kIconFileVideo = u"image/file_video.png";
inline constexpr std::u16string_view kIconFileWord = u"image/file_word.png";
inline constexpr std::u16string_view kIconFileExcel = u"image/file_excel.png";
inline constexpr std::u16string_view kIconFilePpt = u"image/file_ppt.png";
inline constexpr std::u16string_view kIconFilePdf = u"image/file_pdf.png";
inline constexpr std::u16string_view kIconFileTxt = u"image/file_txt.png";
inline constexpr std::u16string_view kIconFileZip = u"image/file_zip.png";
inline constexpr std::u16string_view kIconFileOther = u"image/file_other.png";
// Each prefix ends with '_', so the text that follows is simply appended.
inline constexpr std::u16string_view kThumbnailPrefix = u"thumbnail_";
inline constexpr std::u16string_view kEmoticonLabelPrefix = u"emoticon_label_";
inline constexpr std::u16string_view kEmoticonGifPrefix = u"emoticon_gif_";

// Hotkeys.
inline constexpr std::u16string_view kHotkeySendFaqStem = u"ParlaVoxHotKeySendFaq";
inline constexpr std::u16string_view kHotkeyShowHideSide = u"ParlaVoxHotKeyShowHideSide";
inline constexpr std::u16string_view kHotkeyFocusSide = u"ParlaVoxHotKeyFocusSide";
inline constexpr std::u16string_view kHotkeyFocusMini = u"ParlaVoxHotKeyFocusMini";
// Stored forms join names with kHotkeyJoin, so kModCtrlShift is kModCtrl, "_" and kModShift. The
// *Shown forms join with " + " instead, so stored and shown texts are not interchangeable.
inline constexpr std::u16string_view kModCtrl = u"Ctrl";
inline constexpr std::u16string_view kModAlt = u"Alt";
inline constexpr std::u16string_view kModShift = u"Shift";
inline constexpr std::u16string_view kModCtrlShift = u"Ctrl_Shift";
inline constexpr std::u16string_view kModCtrlAlt = u"Ctrl_Alt";
inline constexpr std::u16string_view kModCtrlShiftShown = u"Ctrl + Shift";
inline constexpr std::u16string_view kModCtrlAltShown = u"Ctrl + Alt";
inline constexpr std::u16string_view kNoModifierShown = u"功能键（无）";
// Hotkeys the agent may not assign, in the stored form (modifier, "_", key).
inline constexpr std::array<std::u16string_view, 13> kReservedHotkeys = {
    u"Alt_Z",  u"Alt_W",  u"Alt_X",  u"Alt_E",  u"Ctrl_A", u"Ctrl_C", u"Ctrl_F",
    u"Ctrl_S", u"Ctrl_V", u"Ctrl_X", u"Ctrl_Y", u"Ctrl_Z", u"Alt_F4"};

// Chat apps, compared with the ids and process names of the supported-app table.
inline constexpr std::u16string_view kAppAliWorkbench = u"AliWorkbench";
inline constexpr std::u16string_view kAppAliWorkbenchEn = u"AliWorkbenchEn";
inline constexpr std::u16string_view kAppDingTalk = u"DingTalk";
inline constexpr std::u16string_view kAppXiaohongshuQianfan = u"xiaohongshuqianfan";
inline constexpr std::u16string_view kAppWeixin = u"Weixin";
inline constexpr std::u16string_view kAppWeChat = u"WeChat";
inline constexpr std::u16string_view kApp53KF = u"53KF";
inline constexpr std::u16string_view kAppWhatsApp = u"WhatsApp";
// Lower-case, so a name ending in .EXE matches only under a case-blind comparison.
inline constexpr std::u16string_view kExeSuffix = u".exe";

// Clipboard format names of the chat apps.
inline constexpr std::u16string_view kCfQQRichEdit = u"QQ_Unicode_RichEdit_Format";
inline constexpr std::u16string_view kCfWeChatRichEdit = u"WeChat_RichEdit_Format";
inline constexpr std::u16string_view kCfQnRichText = u"application/qn-richText";
inline constexpr std::u16string_view kCfStfText = u"STF_TEXT";
inline constexpr std::u16string_view kCfJson = u"json";
inline constexpr std::u16string_view kCfDingText = u"dingtext";
inline constexpr std::u16string_view kCfJimRichEdit = u"JIM_Unicode_RichEdit_Clipboard_Format";
inline constexpr std::u16string_view kCfYixinRichEdit = u"Yixin_RichEdit_Format";
inline constexpr std::u16string_view kCfCloudHubX = u"cloudhubx";
inline constexpr std::u16string_view kCfPddJson = u"Pdd Json Format";
inline constexpr std::u16string_view kCfSkinEditViewXml = u"3B7591AC4A9641888F4DDBCB4A57C07E";
// The standard Windows clipboard format name for HTML fragments.
inline constexpr std::u16string_view kCfHtml = u"HTML Format";

// Settings files: sections and keys handed to the INI library.
inline constexpr std::string_view kIniSectionUser = "USER";
inline constexpr std::string_view kIniSectionSystem = "SYSTEM";
// These two keys stand apart from the 62 account keys listed next.
inline constexpr std::string_view kIni_userlist{"userlist"};
inline constexpr std::string_view kIni_adaptdpi{"adaptdpi"};
// The 62 keys of an account's settings file (section USER), named after the key itself.
inline constexpr std::string_view kIni_layoutleft{"layoutleft"};
inline constexpr std::string_view kIni_showFloat{"showFloat"};
// Seven *updatedate keys: public, private, group and cloud, then emoticon public, private and
// group.
inline constexpr std::string_view kIni_publicupdatedate{"publicupdatedate"};
inline constexpr std::string_view kIni_privateupdatedate{"privateupdatedate"};
inline constexpr std::string_view kIni_groupupdatedate{"groupupdatedate"};
inline constexpr std::string_view kIni_cloudupdatedate{"cloudupdatedate"};
inline constexpr std::string_view kIni_emoticonpublicupdatedate{"emoticonpublicupdatedate"};
inline constexpr std::string_view kIni_emoticonprivateupdatedate{"emoticonprivateupdatedate"};
inline constexpr std::string_view kIni_emoticongroupupdatedate{"emoticongroupupdatedate"};
inline constexpr std::string_view kIni_sendctrl{"sendctrl"};
inline constexpr std::string_view kIni_senddirect{"senddirect"};
inline constexpr std::string_view kIni_senddirecticon{"senddirecticon"};
inline constexpr std::string_view kIni_senddirecthotkey{"senddirecthotkey"};
inline constexpr std::string_view kIni_restoreclipboard{"restoreclipboard"};
inline constexpr std::string_view kIni_enablehotkeyfocusmini{"enablehotkeyfocusmini"};
inline constexpr std::string_view kIni_enablehotkeyfocusside{"enablehotkeyfocusside"};
inline constexpr std::string_view kIni_enablehotkeyshowhideside{"enablehotkeyshowhideside"};
inline constexpr std::string_view kIni_showphrase{"showphrase"};
inline constexpr std::string_view kIni_showphraselen{"showphraselen"};
inline constexpr std::string_view kIni_showphraseline{"showphraseline"};
inline constexpr std::string_view kIni_emoticonautokeyword{"emoticonautokeyword"};
inline constexpr std::string_view kIni_SorbBottom{"SorbBottom"};
inline constexpr std::string_view kIni_SorbRight{"SorbRight"};
inline constexpr std::string_view kIni_FaqAttachLeft{"FaqAttachLeft"};
// Seven tag-bar height keys: Pub, Pri and Grp, then the emoticon set with a fourth, Net.
inline constexpr std::string_view kIni_tagHeightPub{"tagHeightPub"};
inline constexpr std::string_view kIni_tagHeightPri{"tagHeightPri"};
inline constexpr std::string_view kIni_tagHeightGrp{"tagHeightGrp"};
inline constexpr std::string_view kIni_tagHeightEmoticonPub{"tagHeightEmoticonPub"};
inline constexpr std::string_view kIni_tagHeightEmoticonPri{"tagHeightEmoticonPri"};
inline constexpr std::string_view kIni_tagHeightEmoticonGrp{"tagHeightEmoticonGrp"};
inline constexpr std::string_view kIni_tagHeightEmoticonNet{"tagHeightEmoticonNet"};
inline constexpr std::string_view kIni_winWidth{"winWidth"};
inline constexpr std::string_view kIni_winMode{"winMode"};
inline constexpr std::string_view kIni_cateMode{"cateMode"};
inline constexpr std::string_view kIni_cateIcon{"cateIcon"};
inline constexpr std::string_view kIni_showfaqimage{"showfaqimage"};
// Category colour keys for the three scopes, plus cateColorAdapt.
inline constexpr std::string_view kIni_cateColorPub{"cateColorPub"};
inline constexpr std::string_view kIni_cateColorPri{"cateColorPri"};
inline constexpr std::string_view kIni_cateColorGrp{"cateColorGrp"};
inline constexpr std::string_view kIni_cateColorAdapt{"cateColorAdapt"};
inline constexpr std::string_view kIni_topmost{"topmost"};
inline constexpr std::string_view kIni_groupId{"groupId"};
inline constexpr std::string_view kIni_firstRun{"firstRun"};
inline constexpr std::string_view kIni_fontSize{"fontSize"};
inline constexpr std::string_view kIni_unsupportim{"unsupportim"};
inline constexpr std::string_view kIni_usedemoji{"usedemoji"};
inline constexpr std::string_view kIni_sendinterval{"sendinterval"};
inline constexpr std::string_view kIni_sendmodeqn{"sendmodeqn"};
inline constexpr std::string_view kIni_simulateclick{"simulateclick"};
inline constexpr std::string_view kIni_addaslocalfile{"addaslocalfile"};
inline constexpr std::string_view kIni_searchscopepub{"searchscopepub"};
inline constexpr std::string_view kIni_searchscopepri{"searchscopepri"};
inline constexpr std::string_view kIni_searchscopegrp{"searchscopegrp"};
inline constexpr std::string_view kIni_catefoldmode{"catefoldmode"};
inline constexpr std::string_view kIni_usergroupid{"usergroupid"};
inline constexpr std::string_view kIni_globalsearchhotkey{"globalsearchhotkey"};
inline constexpr std::string_view kIni_globalsearchscope{"globalsearchscope"};
inline constexpr std::string_view kIni_tagorderfirst{"tagorderfirst"};
inline constexpr std::string_view kIni_tagordersecond{"tagordersecond"};
inline constexpr std::string_view kIni_tagorderthird{"tagorderthird"};
inline constexpr std::string_view kIni_videocover{"videocover"};
inline constexpr std::string_view kIni_keywordviewlimit{"keywordviewlimit"};

// Database column names, for reading rows by name.
inline constexpr std::string_view kColId = "Id";
inline constexpr std::string_view kColParentId = "ParentId";
inline constexpr std::string_view kColGroupId = "GroupId";
inline constexpr std::string_view kColShowOrder = "ShowOrder";
inline constexpr std::string_view kColType = "Type";
inline constexpr std::string_view kColName = "Name";
inline constexpr std::string_view kColPath = "Path";
inline constexpr std::string_view kColQuestion = "Question";
inline constexpr std::string_view kColQuestionPy = "QuestionPy";
inline constexpr std::string_view kColQuestionPyShort = "QuestionPyShort";
inline constexpr std::string_view kColQuestionColor = "QuestionColor";
inline constexpr std::string_view kColAnswer = "Answer";
inline constexpr std::string_view kColAnswerPy = "AnswerPy";
inline constexpr std::string_view kColAnswerPyShort = "AnswerPyShort";
inline constexpr std::string_view kColImage = "Image";
inline constexpr std::string_view kColMedia = "Media";
inline constexpr std::string_view kColQuickAnswer = "QuickAnswer";
inline constexpr std::string_view kColSendCount = "SendCount";
inline constexpr std::string_view kColUpdateDate = "UpdateDate";
inline constexpr std::string_view kColLastClickDate = "LastClickDate";

// Sent by downloads and object-storage uploads only.
inline constexpr std::string_view kDownloadUserAgent =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; Trident/4.0; SLCC2; .NET CLR 2.0.50727; .NET CLR "
    "3.5.30729; .NET CLR 3.0.30729)";
// 64 characters in RFC 4648 order, where a character's index is its 6-bit value: 'A' is 0, 'a' is
// 26, '0' is 52, '+' is 62 and '/' is 63. The '=' pad character is not included.
inline constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Images larger than this on either side are refused (16380, not 16384).
inline constexpr int kImageMaxSide = 16380;
// "图片添加失败（图片分辨率过大）..." with the side limit built in.
const std::u16string& ImageSizeMessage();
