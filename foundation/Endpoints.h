/*
 * Holds the request paths and page paths that the client joins onto configured origins, plus two
 * fixed query pieces; none of these is a full URL. Each path constant starts with "/", and
 * ServiceUrl and WebSiteUrl strip the origin's trailing slashes first, so each joined URL has
 * exactly one slash at the join.
 */
#pragma once

#include <string>
#include <string_view>

// The service interface: every path below the service base that the client calls, and the pages
// it opens. The origins are settings (AppSettings.h), so URLs are joined when asked for.

// Client interface paths (each begins with "/client/").
inline constexpr std::u16string_view kApiCategoryAdd = u"/client/category/add";
// Paths are plain prefixes of one another: a prefix match on the update path also matches
// kApiCategoryUpdateSort, and the sync path also matches kApiCategorySyncGroup.
inline constexpr std::u16string_view kApiCategoryUpdate = u"/client/category/update";
inline constexpr std::u16string_view kApiCategoryDelete = u"/client/category/delete";
inline constexpr std::u16string_view kApiCategoryMove = u"/client/category/move";
inline constexpr std::u16string_view kApiCategoryClone = u"/client/category/clone";
inline constexpr std::u16string_view kApiCategoryUpdateSort = u"/client/category/update/sort";
inline constexpr std::u16string_view kApiCategorySync = u"/client/category/sync";
inline constexpr std::u16string_view kApiCategorySyncGroup = u"/client/category/sync/group";
// kApiAnswerUpdate is a prefix of kApiAnswerUpdateSort, and kApiAnswerUpload is a prefix of the
// JSON, template and result upload paths.
inline constexpr std::u16string_view kApiAnswerAdd = u"/client/answer/add";
inline constexpr std::u16string_view kApiAnswerUpdate = u"/client/answer/update";
inline constexpr std::u16string_view kApiAnswerDelete = u"/client/answer/delete";
inline constexpr std::u16string_view kApiAnswerMove = u"/client/answer/move";
inline constexpr std::u16string_view kApiAnswerClone = u"/client/answer/clone";
inline constexpr std::u16string_view kApiAnswerUpdateSort = u"/client/answer/update/sort";
inline constexpr std::u16string_view kApiAnswerHotkeyUpdate = u"/client/answer/hotkey/update";
inline constexpr std::u16string_view kApiAnswerHotkeySync = u"/client/answer/hotkey/sync";
inline constexpr std::u16string_view kApiAnswerSync = u"/client/answer/sync";
inline constexpr std::u16string_view kApiAnswerSyncGroup = u"/client/answer/sync/group";
inline constexpr std::u16string_view kApiAnswerExport = u"/client/answer/export";
inline constexpr std::u16string_view kApiAnswerUpload = u"/client/answer/upload";
inline constexpr std::u16string_view kApiAnswerUploadJson = u"/client/answer/upload/json";
inline constexpr std::u16string_view kApiAnswerUploadTemplate = u"/client/answer/upload/template";
// Mixed-case segments such as "quickAnswer", "clickNum" and "updateMove" must be sent exactly as
// written.
inline constexpr std::u16string_view kApiQuickAnswerUpdate = u"/client/quickAnswer/update";
inline constexpr std::u16string_view kApiQuickAnswerSync = u"/client/quickAnswer/sync";
inline constexpr std::u16string_view kApiClickNumSync = u"/client/clickNum/sync";
// The four statistic paths share "/client/click/stat/" and differ only in their last segment.
inline constexpr std::u16string_view kApiClickStatFaq = u"/client/click/stat/faq";
inline constexpr std::u16string_view kApiClickStatCloud = u"/client/click/stat/cloud";
inline constexpr std::u16string_view kApiClickStatIm = u"/client/click/stat/im";
inline constexpr std::u16string_view kApiClickStatEmoticon = u"/client/click/stat/emoticon";
inline constexpr std::u16string_view kApiPhraseAdd = u"/client/phrase/add";
inline constexpr std::u16string_view kApiPhraseDelete = u"/client/phrase/delete";
inline constexpr std::u16string_view kApiPhraseSort = u"/client/phrase/sort";
inline constexpr std::u16string_view kApiPhraseSync = u"/client/phrase/sync";
inline constexpr std::u16string_view kApiTemplateSyncCategory = u"/client/template/sync/category";
inline constexpr std::u16string_view kApiTemplateSync = u"/client/template/sync";
inline constexpr std::u16string_view kApiTemplateAnswer = u"/client/template/answer";
// kApiAnswerImage is a prefix of the three paths after it.
inline constexpr std::u16string_view kApiAnswerImage = u"/client/answer/image";
inline constexpr std::u16string_view kApiAnswerImageCheckMd5 = u"/client/answer/image/check/md5";
inline constexpr std::u16string_view kApiAnswerImageContent = u"/client/answer/image/content";
inline constexpr std::u16string_view kApiAnswerImageCheck = u"/client/answer/image/check";
// This policy path sits under "/client/image/", apart from kApiCloudPolicy under "/client/cloud/".
inline constexpr std::u16string_view kApiImagePolicy = u"/client/image/policy";
// Emoticon item paths sit directly under "/client/emoticon/", while group paths add "/group/".
inline constexpr std::u16string_view kApiEmoticonAdd = u"/client/emoticon/add";
inline constexpr std::u16string_view kApiEmoticonUpdate = u"/client/emoticon/update";
inline constexpr std::u16string_view kApiEmoticonDelete = u"/client/emoticon/delete";
inline constexpr std::u16string_view kApiEmoticonMove = u"/client/emoticon/move";
inline constexpr std::u16string_view kApiEmoticonClone = u"/client/emoticon/clone";
inline constexpr std::u16string_view kApiEmoticonGroupAdd = u"/client/emoticon/group/add";
inline constexpr std::u16string_view kApiEmoticonGroupUpdate = u"/client/emoticon/group/update";
inline constexpr std::u16string_view kApiEmoticonGroupDelete = u"/client/emoticon/group/delete";
inline constexpr std::u16string_view kApiEmoticonGroupMove = u"/client/emoticon/group/move";
inline constexpr std::u16string_view kApiEmoticonGroupClone = u"/client/emoticon/group/clone";
inline constexpr std::u16string_view kApiEmoticonGroupSort = u"/client/emoticon/group/sort";
inline constexpr std::u16string_view kApiEmoticonSyncCategory = u"/client/emoticon/sync/category";
inline constexpr std::u16string_view kApiEmoticonSyncImage = u"/client/emoticon/sync/image";
// The bare "/client/cloud" is a prefix of every cloud path below it.
inline constexpr std::u16string_view kApiCloud = u"/client/cloud";
inline constexpr std::u16string_view kApiCloudAdd = u"/client/cloud/add";
inline constexpr std::u16string_view kApiCloudUpdateMove = u"/client/cloud/updateMove";
inline constexpr std::u16string_view kApiCloudDelete = u"/client/cloud/delete";
inline constexpr std::u16string_view kApiCloudCategoryAdd = u"/client/cloud/category/add";
inline constexpr std::u16string_view kApiCloudCategoryUpdate = u"/client/cloud/category/update";
inline constexpr std::u16string_view kApiCloudCategoryDelete = u"/client/cloud/category/delete";
inline constexpr std::u16string_view kApiCloudCategorySort = u"/client/cloud/category/sort";
inline constexpr std::u16string_view kApiCloudCategorySync = u"/client/cloud/category/sync";
inline constexpr std::u16string_view kApiCloudSync = u"/client/cloud/sync";
inline constexpr std::u16string_view kApiCloudPath = u"/client/cloud/path";
inline constexpr std::u16string_view kApiCloudPolicy = u"/client/cloud/policy";
// kApiAiStatus is a prefix of its refresh path, and kApiAiSearch is a prefix of its stream path.
inline constexpr std::u16string_view kApiAiStatus = u"/client/ai/status";
inline constexpr std::u16string_view kApiAiStatusRefresh = u"/client/ai/status/refresh";
inline constexpr std::u16string_view kApiAiOpen = u"/client/ai/open";
inline constexpr std::u16string_view kApiAiSearch = u"/client/ai/search";
inline constexpr std::u16string_view kApiAiSearchStream = u"/client/ai/search/stream";
inline constexpr std::u16string_view kApiAiToken = u"/client/ai/token";
inline constexpr std::u16string_view kApiAiText = u"/client/ai/text";
inline constexpr std::u16string_view kApiAiFile = u"/client/ai/file";
inline constexpr std::u16string_view kApiAiImport = u"/client/ai/import";
inline constexpr std::u16string_view kApiAiSign = u"/client/ai/sign";
inline constexpr std::u16string_view kApiAiJson = u"/client/ai/json";
inline constexpr std::u16string_view kApiAiFaq = u"/client/ai/faq";
inline constexpr std::u16string_view kApiLogin = u"/client/login";
inline constexpr std::u16string_view kApiRegisterStep1 = u"/client/register/step1";
inline constexpr std::u16string_view kApiRegisterStep2 = u"/client/register/step2";
inline constexpr std::u16string_view kApiRegisterFinish = u"/client/register/finish";
inline constexpr std::u16string_view kApiPing = u"/client/ping";
inline constexpr std::u16string_view kApiSyncCheck = u"/client/sync/check";
inline constexpr std::u16string_view kApiUpgradeCheck = u"/client/upgrade/check";
inline constexpr std::u16string_view kApiUpgradeLatest = u"/client/upgrade/latest";
inline constexpr std::u16string_view kApiUploadLog = u"/client/upload/log";
inline constexpr std::u16string_view kApiSupportImV2 = u"/client/support/im/v2";
inline constexpr std::u16string_view kApiJump = u"/client/jump";
// This path shares the prefix kApiAnswerUpload even though it is listed apart from the other
// upload paths.
inline constexpr std::u16string_view kApiAnswerUploadResult = u"/client/answer/upload/result";

// Pages on the service base and the web site.
inline constexpr std::u16string_view kPageForgot = u"/forgot/";
// Of the page paths, only kPageForgot ends with "/".
inline constexpr std::u16string_view kPageImportTemplate = u"/images/kalvendo-template.xls";
inline constexpr std::u16string_view kPageContact = u"/contact.html";
inline constexpr std::u16string_view kPageTerm = u"/term.html";
inline constexpr std::u16string_view kPagePrivacy = u"/privacy.html";
inline constexpr std::u16string_view kPageManual = u"/article/parlavox-manual.html";
inline constexpr std::u16string_view kPageCloudDocHelp = u"/article/parlavox-yunwendang.html";
// Administration pages reached through the jump page.
inline constexpr std::u16string_view kAdminAnswerPublic = u"/answer/public";
// Unlike the interface paths, these have no "/client" prefix.
inline constexpr std::u16string_view kAdminTrash = u"/trash";
inline constexpr std::u16string_view kAdminStatistics = u"/statistics/answer";
inline constexpr std::u16string_view kAdminSettingGroup = u"/setting/group";
inline constexpr std::u16string_view kAdminSettingUser = u"/setting/user";
inline constexpr std::u16string_view kAdminProfile = u"/profile";

// The client's channel code: completes the home-page link and goes into the sign-up requests.
inline constexpr std::u16string_view kChannelCode = u"pc2";
// The table version of the supported-app table that this client reads.
inline constexpr std::u16string_view kSupportImVersionQuery = u"?version=3";

// Service base (no trailing "/") + path.
std::u16string ServiceUrl(std::u16string_view path);
// Web site base (no trailing "/") + path.
std::u16string WebSiteUrl(std::u16string_view path);
// Web site base + "?from=" + channel code.
std::u16string HomePageUrl();
// The help site, which ends with "/" and is opened unchanged.
std::u16string HelpSiteUrl();
