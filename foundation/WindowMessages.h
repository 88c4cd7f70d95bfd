#pragma once

#include "platform/win/WinTypes.h"

// The system's own window messages, with the fixed decimal ids its windows have always used.
// Results that a worker hands to a window travel with the message as owned data (MakeMessageData);
// what a message carries is said beside it.
enum : UINT {
    // To the main window when the service ended the session (HTTP 401 or 403).
    WM_KICK_OFF = 2028,
    // To the knowledge-base window: start a periodic sync.
    WM_PERIOD_SYNC = 2029,

    // To the sync window from the first and manual sync worker: the run ended well or failed. Both
    // carry a FaqSyncOutcome.
    WM_THREADFINISH = 4024,
    WM_THREADFINISH_NG = 4143,

    // Results of the task handlers. Each carries a TaskReply (or a record derived from it) with the
    // service's code and message; the message is the text an _NG window shows.
    WM_ADDCATE_OK = 4034, // wParam: the new category's id
    WM_ADDCATE_NG = 4035,
    WM_MODCATE_OK = 4036,
    WM_MODCATE_NG = 4037,
    WM_DELCATE_OK = 4038,
    WM_DELCATE_NG = 4039,
    // To the knowledge-base window when the service refused or failed a new category order (the
    // accepted order comes with the next sync).
    WM_SORTCATE_NG = 4033,
    // To the knowledge-base window when the service refused or failed the removal of a cloud
    // document (an accepted one comes with the sync it asks for).
    WM_DEL_CLOUD_FILE_NG = 4105,
    WM_MOVECATE_OK = 4040,
    WM_MOVECATE_NG = 4041,
    WM_CLONECATE_OK = 4042,
    WM_CLONECATE_NG = 4043,
    WM_ADDFAQ_OK = 4044, // lParam: the id of the first returned reply, 0 when none
    WM_ADDFAQ_NG = 4045,
    WM_MODFAQ_OK = 4046,
    WM_MODFAQ_NG = 4047,
    WM_DELFAQ_OK = 4048,
    WM_DELFAQ_NG = 4049,
    // From the image upload task to its requester (TextReply: the uploaded file name); an image
    // dialog also posts them to itself when one image is done or failed.
    WM_FAQ_UPLOAD_IMG_OK = 4050,
    WM_FAQ_UPLOAD_IMG_NG = 4051,
    WM_FAQ_UPLOAD_RESULT = 4052, // wParam 1 ok, 0 failed; ImportReply
    WM_SORTFAQ = 4054,           // wParam 1 ok, 0 failed
    WM_QUICKANSWER_OK = 4055,
    WM_QUICKANSWER_NG = 4056,
    WM_CLONEFAQ_OK = 4057,
    WM_CLONEFAQ_NG = 4058,
    WM_IMPORT_IMAGE_CHECK_OK = 4060, // TextReply: the missing-image list
    WM_IMPORT_IMAGE_CHECK_NG = 4061,
    WM_MOVEFAQ_OK = 4062,
    WM_MOVEFAQ_NG = 4063,
    WM_FAQ_HOTKEY_CHANGED = 4068, // wParam 1 ok, 0 failed
    WM_ADD_EMOTICON_GROUP_OK = 4074,
    WM_ADD_EMOTICON_GROUP_NG = 4075,
    WM_MOD_EMOTICON_CATEGORY_OK = 4076,
    WM_MOD_EMOTICON_CATEGORY_NG = 4077,
    WM_DEL_EMOTICON_CATEGORY_OK = 4078,
    WM_DEL_EMOTICON_CATEGORY_NG = 4079,
    WM_CLONE_EMOTICON_CATEGORY_OK = 4080,
    WM_CLONE_EMOTICON_CATEGORY_NG = 4081,
    WM_MOVE_EMOTICON_CATEGORY_OK = 4082,
    WM_MOVE_EMOTICON_CATEGORY_NG = 4083,
    // The image upload pipeline. 4085 carries the object name (std::string) when wParam is 1;
    // 4086 and 4087 always carry a std::u16string: the object name when wParam is 1, the
    // message of the failed call when 0.
    WM_IMAGE_OSS_UPLOADED = 4085,
    WM_IMAGE_CONTENT_CHECKED = 4086,
    WM_IMAGE_MD5_CHECKED = 4087,
    WM_UPLOAD_IMAGE_TO_OSS = 4088, // a dialog to itself
    WM_ADD_EMOTICON_OK = 4089,
    WM_ADD_EMOTICON_NG = 4090,
    WM_MOD_EMOTICON_OK = 4091,
    WM_MOD_EMOTICON_NG = 4092,
    WM_DEL_EMOTICON_OK = 4093,
    WM_DEL_EMOTICON_NG = 4094,
    WM_CLONE_EMOTICON_OK = 4095,
    WM_CLONE_EMOTICON_NG = 4096,
    WM_MOVE_EMOTICON_OK = 4097,
    WM_MOVE_EMOTICON_NG = 4098,
    // To the knowledge-base window from the image download: wParam the emoticon id.
    WM_DOWNLOAD_EMOTICON_OK = 4116,
    WM_AI_STATUS = 4125,        // wParam 1 or -1; AiStatusReply
    WM_AI_SEARCH_RESULT = 4126, // wParam 1 or -1; AiSearchReply
    // To the window of a streamed AI answer: wParam 1 more text (a std::u16string to append), 2 the
    // stream ended or was cancelled.
    WM_AI_SEARCH_STREAM = 4127,
    WM_AI_STATUS_REFRESH = 4129, // wParam 1 or -1; AiStatusReply
    WM_AI_OPEN_RESULT = 4130,    // wParam 1 or -1
    WM_SORT_PHRASE_OK = 4174,
    WM_SORT_PHRASE_NG = 4175,
    WM_ADD_PHRASE_OK = 4176, // PhraseAddReply: the new phrase id
    WM_ADD_PHRASE_NG = 4177,
    WM_DEL_PHRASE_OK = 4180,
    WM_DEL_PHRASE_NG = 4181,
    WM_REGISTER_STEP1_OK = 4184, // TextReply: the SMS id
    WM_REGISTER_STEP1_NG = 4185,
    WM_REGISTER_STEP2_OK = 4186, // TextReply: the session id
    WM_REGISTER_STEP2_NG = 4187,
    WM_REGISTER_FINISH_OK = 4188,
    WM_REGISTER_FINISH_NG = 4189,
    WM_TEMPLATE_CATEGORY = 4194, // wParam 1 or 0; TemplateGroupsReply
    WM_TEMPLATE_FILE = 4195,     // wParam 1 (lParam the group id) or 0; TemplateFilesReply
    WM_TEMPLATE_ANSWER = 4196,   // wParam 1 or 0; TemplateAnswersReply
    // From the AI generator's worker, lParam the generation's serial: the replies of a turn
    // (AiChatTurn), and the end of the generation.
    WM_AI_CHAT_PROGRESS = 4204,
    WM_AI_CHAT_DONE = 4205,
    // From the AI progress popup to the wizard after the agent stopped the generation.
    WM_AI_CHAT_CANCEL = 4206,
    WM_AI_FILE_UPLOADED = 4207,  // wParam 1 or 0; AiFileReply
    WM_AI_IMPORT_RESULT = 4208,  // wParam 1 or 0
    // To the upgrade window when the installer download ended (it checks the file itself).
    WM_DOWNLOAD_UPGRADE_END = 4214,

    // Ours, outside the system's ranges: to the sync window from its worker, the status text and
    // the progress bar of the step under way (a SyncProgress), in the order the worker shows them.
    WM_SYNC_PROGRESS = 4320,
};
