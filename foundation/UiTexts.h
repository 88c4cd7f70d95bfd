/*
 * Holds the window class names and the fixed interface texts, as constexpr string views shared by
 * every window. WindowClassNameOf applies the naming rule; the four kClass constants are its
 * exceptions, and kRuleWindows lists the classes the rule covers. The other constants are titles,
 * menu and tray captions, hints and messages for the agent. Two inline helpers choose between a
 * pair of texts from a settings value. Several texts appear twice under different names, so
 * editing one leaves its twin as it was.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

// Window class names and the interface texts that code (not a layout) puts on the screen.

// A window registers as "parlavox_" + its class name without the leading "C"; three differ.
std::u16string WindowClassNameOf(std::u16string_view cppClassName);
// CFaqSortWnd registers under this name instead of the rule's result, so a lookup by class name
// for that window needs this constant; it is not in kRuleWindows.
inline constexpr std::u16string_view kClassFaqSortWnd = u"parlavox_FaqListWnd";
// Exception for CMiniChatDialog; the rule would give a name ending in "MiniChatDialog".
inline constexpr std::u16string_view kClassMiniChatDialog = u"parlavox_MiniChatWnd";
// Exception for CRegisterWebWnd; the rule would give a name ending in "RegisterWebWnd".
inline constexpr std::u16string_view kClassRegisterWebWnd = u"parlavox_WebBrowserWnd";
// The main window's name has no underscore, unlike every name WindowClassNameOf builds from the
// prefix.
inline constexpr std::u16string_view kClassMainWnd = u"parlavoxWnd";
// The 48 windows that follow the rule.
inline constexpr std::array<std::u16string_view, 48> kRuleWindows = {u"CAddCloudFileCateWnd",
                                                                     u"CAddCloudFileWnd",
                                                                     u"CAddEmoticonGroupWnd",
                                                                     u"CAddEmoticonWnd",
                                                                     u"CAddFaqCateWnd",
                                                                     u"CAddFaqFileWnd",
                                                                     u"CAddFaqImageWnd",
                                                                     u"CAddFaqItemWnd",
                                                                     u"CAddLocalFileCateWnd",
                                                                     u"CAddLocalFileWnd",
                                                                     u"CAiChatImportWnd",
                                                                     u"CAiChatInputWnd",
                                                                     u"CAiChatProcessWnd",
                                                                     u"CAiChatWnd",
                                                                     u"CAiHotKeyWnd",
                                                                     u"CCaptchaWnd",
                                                                     u"CColorWnd",
                                                                     u"CDelMsgWnd",
                                                                     u"CEmojiWnd",
                                                                     u"CExportFaqWnd",
                                                                     u"CFaqHotKeyWnd",
                                                                     u"CFaqHotkeyListWnd",
                                                                     u"CFloatWnd",
                                                                     u"CFollowWnd",
                                                                     u"CGlobalSearchWnd",
                                                                     u"CGuideWnd",
                                                                     u"CLoginMsgWnd",
                                                                     u"CLoginWnd",
                                                                     u"CModEmoticonWnd",
                                                                     u"CModFileWnd",
                                                                     u"CPhraseWnd",
                                                                     u"CProgressWnd",
                                                                     u"CRegWnd",
                                                                     u"CSearchListWnd",
                                                                     u"CSelectCateWnd",
                                                                     u"CSelectEmoticonGroupWnd",
                                                                     u"CSelectEmoticonWnd",
                                                                     u"CSelectFileWnd",
                                                                     u"CSettingWnd",
                                                                     u"CShortCutWnd",
                                                                     u"CSortCateWnd",
                                                                     u"CSyncFaqInfoWnd",
                                                                     u"CTagOrderWnd",
                                                                     u"CTemplateFileWnd",
                                                                     u"CUpgradeWnd",
                                                                     u"CUploadFileWnd",
                                                                     u"CUploadModeWnd",
                                                                     u"CViewImageWnd"};

// The caption of every message box of the program.
inline constexpr std::u16string_view kProductCaption = u"Verbika客服聊天助手";

// Window titles given at start.
inline constexpr std::u16string_view kTitleLogin = u"登录";
inline constexpr std::u16string_view kTitleSyncFaqInfo = u"同步知识库";
inline constexpr std::u16string_view kTitleUpgrade = u"发现新版本";
inline constexpr std::u16string_view kTitleMiniChat = u"迷你搜索窗口";
inline constexpr std::u16string_view kTitleFaqSort = u"知识库";
inline constexpr std::u16string_view kTitleFloat = u"悬浮窗";
inline constexpr std::u16string_view kTitleGlobalSearch = u"全局搜索窗口";
// Same text as kMenuGuide, which is a separate constant.
inline constexpr std::u16string_view kTitleGuide = u"使用向导";

// Titles by dialog mode.
inline constexpr std::u16string_view kTitleNewCate = u"新建分类";
inline constexpr std::u16string_view kTitleModCate = u"修改分类";
inline constexpr std::u16string_view kTitleNewFaq = u"新建话术";
inline constexpr std::u16string_view kTitleModFaq = u"修改话术";
// Cloud and local document categories each have their own add and modify pair, apart from the
// plain reply-category pair above.
inline constexpr std::u16string_view kTitleAddCloudCate = u"添加云文档分类";
inline constexpr std::u16string_view kTitleModCloudCate = u"修改云文档分类";
inline constexpr std::u16string_view kTitleAddLocalCate = u"添加本地文档分类";
inline constexpr std::u16string_view kTitleModLocalCate = u"修改本地文档分类";
// Same text as kMenuDelFaq; likewise kTitleDelCate matches kMenuDelCate and kTitleDelEmoticon
// matches kMenuDelEmoticon, each kept as its own constant.
inline constexpr std::u16string_view kTitleDelFaq = u"删除话术";
inline constexpr std::u16string_view kTitleDelCate = u"删除分类";
inline constexpr std::u16string_view kTitleDelEmoticon = u"删除表情";
inline constexpr std::u16string_view kTitleDelEmoticonCate = u"删除表情分类";
// Same text as kMenuDelete.
inline constexpr std::u16string_view kCaptionDelete = u"删除";
inline constexpr std::u16string_view kTitleMoveCate = u"移动分类";
inline constexpr std::u16string_view kTitleCopyCate = u"复制分类";
inline constexpr std::u16string_view kTitleMoveFaq = u"移动话术";
inline constexpr std::u16string_view kTitleCopyFaq = u"复制话术";
inline constexpr std::u16string_view kTitleMoveEmoticonCate = u"移动表情分类";
inline constexpr std::u16string_view kTitleCopyEmoticonCate = u"复制表情分类";
// The emoticon move and copy titles match kMenuMoveEmoticon and kMenuCopyEmoticon, again as
// separate constants.
inline constexpr std::u16string_view kTitleMoveEmoticon = u"移动表情";
inline constexpr std::u16string_view kTitleCopyEmoticon = u"复制表情";
// The three import titles share one stem and differ only in the bracketed source: Excel, the
// program's own format, or a template.
inline constexpr std::u16string_view kTitleImportExcel = u"导入话术（Excel）";
inline constexpr std::u16string_view kTitleImportPackage = u"导入话术（专用格式）";
inline constexpr std::u16string_view kTitleImportTemplate = u"导入话术（模板）";
inline constexpr std::u16string_view kTitleSortCate = u"分类排序";
inline constexpr std::u16string_view kTitleSortCloudCate = u"分类排序（云文档）";
// Starts with the same text as kTitleAiChat, then " - " and the input mode; a change to one does
// not reach the other.
inline constexpr std::u16string_view kTitleAiInput = u"AI话术助手 - 直接输入";
inline constexpr std::u16string_view kTitleAiImport = u"AI话术导入";
inline constexpr std::u16string_view kTitleAiProcess = u"AI话术进度";

// Titles of windows opened from menus, buttons and the reply editor (also the captions of the
// items that open them).
inline constexpr std::u16string_view kTitleSetting = u"设置";
// Same text as kMenuImportFaq but a separate constant.
inline constexpr std::u16string_view kTitleUploadMode = u"导入话术";
inline constexpr std::u16string_view kTitleFaqHotkeyList = u"快捷键管理";
inline constexpr std::u16string_view kTitleHotKey = u"自定义快捷键";
inline constexpr std::u16string_view kTitleTemplateFile = u"查看模板";
inline constexpr std::u16string_view kTitleAiChat = u"AI话术助手";
inline constexpr std::u16string_view kTitleFollow = u"智能吸附";
inline constexpr std::u16string_view kTitleProgress = u"下载云文档";
inline constexpr std::u16string_view kTitleModFile = u"修改文档";
inline constexpr std::u16string_view kTitleAddLocalFile = u"添加本地文档";
inline constexpr std::u16string_view kTitleAddCloudFile = u"添加云文档";
inline constexpr std::u16string_view kTitleAddEmoticon = u"添加表情";
inline constexpr std::u16string_view kTitleModEmoticon = u"修改表情";
inline constexpr std::u16string_view kTitlePhrase = u"短语管理";
inline constexpr std::u16string_view kTitleShortCut = u"快捷回复管理";
inline constexpr std::u16string_view kTitleColor = u"颜色";
inline constexpr std::u16string_view kTitleTagOrder = u"页签排序";
inline constexpr std::u16string_view kTitleViewImage = u"查看图片";
inline constexpr std::u16string_view kTitleSearchList = u"搜索结果";
inline constexpr std::u16string_view kTitleReg = u"注册";
inline constexpr std::u16string_view kTitleCaptcha = u"安全验证";
// Same text as kMenuContact and kTrayContact; all three are separate constants, so the captions
// stay alike only if all three are edited.
inline constexpr std::u16string_view kTitleContact = u"联系客服";
inline constexpr std::u16string_view kTitleTerms = u"服务条款";
inline constexpr std::u16string_view kTitlePrivacy = u"隐私协议";
inline constexpr std::u16string_view kTitleEmoji = u"表情";
inline constexpr std::u16string_view kTitleAddFaqImage = u"插入图片";
inline constexpr std::u16string_view kTitleSelectEmoticon = u"选择表情图";
inline constexpr std::u16string_view kTitleAddFaqFile = u"插入文档";
inline constexpr std::u16string_view kTitleSelectFile = u"文档";

// Menu items of the knowledge-base window (those equal to a title above use that constant).
inline constexpr std::u16string_view kMenuGuide = u"使用向导";
inline constexpr std::u16string_view kMenuImportFaq = u"导入话术";
inline constexpr std::u16string_view kMenuManualSync = u"手动同步";
inline constexpr std::u16string_view kMenuContact = u"联系客服";
inline constexpr std::u16string_view kMenuHomePage = u"官网";
// Same text as kTrayExit.
inline constexpr std::u16string_view kMenuExit = u"退出";
inline constexpr std::u16string_view kMenuExpandCate = u"展开分类";
inline constexpr std::u16string_view kMenuFoldCate = u"折叠分类";
inline constexpr std::u16string_view kMenuInputFaq = u"输入话术";
// Same text as kCaptionSendFaq.
inline constexpr std::u16string_view kMenuSendFaq = u"发送话术";
inline constexpr std::u16string_view kMenuLocateFaq = u"定位话术";
inline constexpr std::u16string_view kMenuDelFaq = u"删除话术";
inline constexpr std::u16string_view kMenuDelCate = u"删除分类";
inline constexpr std::u16string_view kMenuTopFaq = u"置顶话术";
inline constexpr std::u16string_view kMenuBottomFaq = u"置底话术";
inline constexpr std::u16string_view kMenuCopyToClipboard = u"复制到剪贴板";
inline constexpr std::u16string_view kMenuDelEmoticon = u"删除表情";
inline constexpr std::u16string_view kMenuMoveEmoticon = u"移动表情";
inline constexpr std::u16string_view kMenuCopyEmoticon = u"复制表情";
inline constexpr std::u16string_view kMenuAdd = u"添加";
inline constexpr std::u16string_view kMenuModify = u"修改";
inline constexpr std::u16string_view kMenuSort = u"排序";
inline constexpr std::u16string_view kMenuDelete = u"删除";
// The three list orders offered by the menu: smart order, then last update time descending and
// ascending.
inline constexpr std::u16string_view kMenuSmartOrder = u"智能排序";
inline constexpr std::u16string_view kMenuTimeDesc = u"最后更新时间（降序）";
inline constexpr std::u16string_view kMenuTimeAsc = u"最后更新时间（升序）";

// Tray menu of the main window.
inline constexpr std::u16string_view kTraySwitchAccount = u"切换账号";
inline constexpr std::u16string_view kTrayToAutoDock = u"切换为自动吸附";
inline constexpr std::u16string_view kTrayToTopmost = u"切换为置顶显示";
inline constexpr std::u16string_view kTraySetting = u"设置";
inline constexpr std::u16string_view kTrayLogin = u"用户登录";
inline constexpr std::u16string_view kTrayHelp = u"帮助";
inline constexpr std::u16string_view kTrayContact = u"联系客服";
inline constexpr std::u16string_view kTrayExit = u"退出";

// Other captions.
inline constexpr std::u16string_view kCaptionInsertDate = u"插入当前日期";
inline constexpr std::u16string_view kCaptionInsertTime = u"插入当前时间";
inline constexpr std::u16string_view kCaptionCopyAppPath = u"复制应用地址";
inline constexpr std::u16string_view kCaptionAddPhrase = u"添加短语";
inline constexpr std::u16string_view kCaptionSendFaq = u"发送话术";
// Prompt shown in a hotkey field, telling the agent to press the keys on the keyboard.
inline constexpr std::u16string_view kCaptionPressKey = u"在键盘上输入按键";
// Hints for a row's send button: send the reply directly, or only put it into the edit area;
// SendButtonHint picks one.
inline constexpr std::u16string_view kHintSendDirect = u"直接发送该条话术";
inline constexpr std::u16string_view kHintInputOnly = u"仅输入该条话术到编辑区";
inline constexpr std::u16string_view kCaptionBusy = u"提交中";
inline constexpr std::u16string_view kCaptionSave = u"保存";

// Messages for the agent.
inline constexpr std::u16string_view kMsgSessionLost =
    u"您的账号已下线，请重新登录，下线原因可能是:\n- 账号信息被修改了\n- "
    u"账号在另一地点登录了(如果非本人操作，密码可能泄露，建议改密码)";
inline constexpr std::u16string_view kMsgSyncFailed = u"知识库同步失败，请稍候再试。";
// The text of ShowNoEditPermissionBox, shown system-modal with the error icon under
// kProductCaption.
inline constexpr std::u16string_view kMsgNoEditRight = u"您没有编辑知识库的权限";
// The export counterpart of kMsgNoEditRight; no helper here shows it.
inline constexpr std::u16string_view kMsgNoExportRight = u"您没有导出知识库的权限";
inline constexpr std::u16string_view kMsgAddCateFirst = u"请先添加分类\n\n- 点击上面的 + 即可添加分类";
// Differs from kMsgAddCateFirst only in where the add control is: the add-category button on the
// left instead of the + above.
inline constexpr std::u16string_view kMsgAddCateFirstMode2 = u"请先添加分类\n\n- 点击左侧的 添加分类 按钮";
// Tells the agent that an empty message cannot be sent and asks them to check the reply's text,
// images and files.
inline constexpr std::u16string_view kMsgEmptySend = u"不能发送空白信息\n\n请确认话术内容/图片/文件是否存在";
// A yes/no question: 是 (yes) keeps sending while images still download, 否 (no) cancels. It needs a
// message-box style with Yes and No buttons, or the choices it names will not be offered.
inline constexpr std::u16string_view kMsgImagesDownloading =
    u"图片正在下载，请稍候再试\n\n继续发送话术，请点击 是\n取消发送话术，请点击 否";
// The first text covers sending a cloud document on its own; the second covers a reply that refers
// to one not yet downloaded.
inline constexpr std::u16string_view kMsgCloudFileNotDownloaded = u"该云文档尚未下载，请先下载云文档，再发送云文档";
inline constexpr std::u16string_view kMsgFaqCloudFileNotDownloaded =
    u"该话术使用了尚未下载的云文档，请先下载云文档，再发送话术";
// The limit of 9 images and 9 documents per reply is stated here and again in the next two texts;
// since the number is written into the texts, all three must change together.
inline constexpr std::u16string_view kMsgFaqLimitHint = u"提示：每条话术最多支持9张图片和9个文档";
// Says the images beyond 9 are ignored automatically; kMsgTooManyFiles says the same for
// documents.
inline constexpr std::u16string_view kMsgTooManyImages = u"提示：每条话术最多支持9张图片，自动忽略多余图片";
inline constexpr std::u16string_view kMsgTooManyFiles = u"提示：每条话术最多支持9个文档，自动忽略多余文档";
// Warns that a reply using a local file may not work on other computers, and recommends a cloud
// document instead.
inline constexpr std::u16string_view kMsgLocalFileInFaq =
    u"话术里使用了本地文件，其它电脑上可能无法使用，推荐使用云文档";
inline constexpr std::u16string_view kMsgImageOleFailed = u"图片编辑组件加载失败，无法编辑话术";
inline constexpr std::u16string_view kMsgImageAddFailed = u"图片添加失败，请稍候再试";
// Names the cause (an unsupported format) and recommends png or jpg.
inline constexpr std::u16string_view kMsgImageFormat = u"图片添加失败（图片格式不支持）\n\n建议使用 png 或 jpg 图片";
inline constexpr std::u16string_view kMsgNoThumbnail = u"图片添加失败（无法生成缩略图）\n\n请稍候再试";
inline constexpr std::u16string_view kMsgEmptyThumbnail = u"图片添加失败（缩略图为空）\n\n请稍候再试";
// The accepted size ranges are written into these texts alone: images 5 B to 20 MB, cloud
// documents 200 MB, emoticons 5 MB, other files 50 MB. Each text must be edited by hand if its
// range changes.
inline constexpr std::u16string_view kMsgImageFileSize =
    u"图片添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 20 MB 之间";
inline constexpr std::u16string_view kMsgCloudFileSize =
    u"云文档添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 200 MB 之间";
inline constexpr std::u16string_view kMsgEmoticonFileSize =
    u"表情图添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 5 MB 之间";
inline constexpr std::u16string_view kMsgSourceFileSize =
    u"文件添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 50 MB 之间";
// Confirmation questions asked before adding documents or emoticons is abandoned.
inline constexpr std::u16string_view kMsgCancelAddFiles = u"确实要取消添加文档吗？";
inline constexpr std::u16string_view kMsgCancelAddEmoticons = u"确实要取消添加表情吗？";
// Hotkey validation texts: an empty key, a key without a modifier, and a combination already
// taken.
inline constexpr std::u16string_view kMsgHotkeyEmpty = u"按键不能为空，请直接在键盘上输入";
// Without a modifier key only F1 to F10 are accepted.
inline constexpr std::u16string_view kMsgHotkeyNoModifier = u"不使用功能键的话，只支持F1~F10";
inline constexpr std::u16string_view kMsgHotkeyTaken = u"该热键已经被占用，请选择其它按键";

// The missing-category hint depends on the settings key "cateMode" alone.
inline std::u16string_view AddCateFirstMessage(int cateMode) {
    // Only cateMode 2 gets the left-button text; every other value, including 0 and unknown modes,
    // gets the "+" text.
    return cateMode == 2 ? kMsgAddCateFirstMode2 : kMsgAddCateFirst;
}
// The hint of a row's send button follows the settings key "senddirecticon".
inline std::u16string_view SendButtonHint(bool sendDirectIcon) {
    // True gives the direct-send hint; false gives the input-only hint.
    return sendDirectIcon ? kHintSendDirect : kHintInputOnly;
}
