#include "data/ConfigManager.h"

#include <array>
#include <string_view>

namespace {

// The supported-app table built into the program, in four pieces joined in this order. The order
// of the entries is part of the table: the matcher takes the first entry that fits a window, so
// the generic Chromium entry must stay last.
constexpr std::array<std::string_view, 4> kBuiltinPieces = {
    // piece 1
    R"json({"profile":{"supportim":[)json",
    // piece 2
    R"json({"id":"QQ","name":"QQ","exe":"QQ","class":"TXGuiFoundation","hook":10},)json"
    R"json({"id":"QQNT","name":"QQ","exe":"QQ","class":"Chrome_WidgetWin_1","hook":10},)json"
    R"json({"id":"TIM","name":"TIM","exe":"TIM","class":"TXGuiFoundation","hook":10},)json"
    R"json({"id":"QiDian","name":"腾讯企点","exe":"QiDian","class":"TXGuiFoundation","hook":10,"click":1,"offsetf":"-6,6,-6","offsetm":"-6,6,-6","offsetc":"0,30"},)json"
    R"json({"id":"WeChat","name":"微信","exe":"WeChat,HD_WeChat","class":"(WeChatMainWndForPC|ChatWnd)","cstyle":1,"hook":23,"offsetf":"0,-1,0"},)json"
    R"json({"id":"Weixin","name":"微信","exe":"Weixin","class":"Qt51514QWindowIcon","hook":46,"offsetf":"-7,0,-7","offsetm":"-7,8,-8"},)json"
    R"json({"id":"WeWork","name":"企业微信","exe":"WXWork","class":"(WeWorkWindow|WwStandaloneConversationWnd|CRMCustomerStandaloneWindow)","cstyle":1,"hook":25,"offsetf":"0,-1,0"},)json"
    R"json({"id":"AliWorkbench","name":"千牛","exe":"AliWorkbench","class":"Qt5152QWindowIcon","desc":"千牛工作台","hook":21,"click":1},)json"
    R"json({"id":"AliWorkbench1688","name":"1688商家工作台","exe":"AliWorkbench","class":"Qt5152QWindowIcon","desc":"1688商家工作台","hook":21,"click":1},)json"
    R"json({"id":"AliWorkbenchEn","name":"阿里卖家","exe":"AliWorkbench","desc":"AlibabaSupplier","hook":95,"click":2,"offsetc":"0,-60"},)json"
    R"json({"id":"AliIM","name":"阿里旺旺","exe":"AliIM","hook":96,"click":1},)json"
    R"json({"id":"DingTalk","name":"钉钉","exe":"DingTalk","class":"(StandardFrame_DingTalk|DingAloneChatWnd|Qt51511QWindowIcon)","cstyle":1,"hook":24,"click":2},)json"
    R"json({"id":"DingTalkRC","name":"钉钉RC","exe":"DingTalkRC","hook":24,"click":2},)json"
    R"json({"id":"AiFanFanGouTong","name":"爱番番沟通","exe":"爱番番沟通","hook":98,"click":1},)json"
    R"json({"id":"JDDD","name":"京东咚咚","exe":"dd_workbench_JD","hook":40},)json"
    R"json({"id":"JMDD","name":"京麦","exe":"jdm_dd_workbench,pop_dd_workbench","hook":40,"click":1},)json"
    R"json({"id":"YY","name":"YY语音","exe":"YY","hook":1},)json"
    R"json({"id":"CCKF","name":"CC客服","exe":"CCKF","hook":1},)json"
    R"json({"id":"CloudHubX","name":"云之家","exe":"CloudHub","hook":32,"click":1},)json"
    R"json({"id":"yixin","name":"易信","exe":"yixin","hook":31,"click":1,"offsetf":"-13,13,-13","offsetm":"-13,13,-13"},)json"
    R"json({"id":"53KF","name":"53快服","exe":"53KF","hook":1,"click":1,"offsetf":"-3,3,-3","offsetm":"-3,3,-3"},)json"
    R"json({"id":"pinduoduo","name":"拼多多","exe":"PddWorkbench","hook":34,"offsetc":"0,30"},)json"
    R"json({"id":"duoduomi48","name":"多多米","exe":"main","desc":"main","hook":98,"click":1,"offsetf":"-4,4,-4","offsetm":"-4,5,-5"},)json"
    R"json({"id":"miduoke","name":"米多客","exe":"MiDuoKe","hook":98},)json"
    R"json({"id":"meiqia","name":"美洽","exe":"Meiqia","hook":98,"offsetf":"-7,0,-7","offsetm":"-7,7,-7"},)json"
    R"json({"id":"LiveReception","name":"商务通","exe":"忠仕智能云客,LiveReception","hook":98},)json",
    // piece 3
    R"json({"id":"KSTChat","name":"快商通","exe":"KSTChat,OnlineCS","hook":98},)json"
    R"json({"id":"Feishu","name":"飞书","exe":"Feishu","hook":96},)json"
    R"json({"id":"douyin","name":"抖音","exe":"douyin","hook":96},)json"
    R"json({"id":"doudian","name":"抖店","exe":"抖店工作台,doudian,AgisoDoudianClient","hook":93,"click":1},)json"
    R"json({"id":"feige","name":"飞鸽","exe":"feige","hook":95,"click":2},)json"
    R"json({"id":"douyinim","name":"抖音聊天","exe":"抖音聊天,douyinim","hook":96},)json"
    R"json({"id":"LivePartner","name":"直播伴侣","exe":"直播伴侣","hook":1},)json"
    R"json({"id":"kwaishop","name":"快手小店","exe":"快手小店商家工作台","hook":98,"click":1},)json"
    R"json({"id":"kwaics","name":"快语客服工作台","exe":"快语客服工作台","hook":98,"click":1},)json"
    R"json({"id":"kwaiLive","name":"快手直播伴侣","exe":"kwaiLive","hook":98,"click":1},)json"
    R"json({"id":"xiaohongshuqianfan","name":"千帆客服工作台","exe":"千帆客服工作台","hook":93,"click":1},)json"
    R"json({"id":"xiaohongshu","name":"小红书","exe":"小红书工作台,小红书客服工作台","hook":98},)json"
    R"json({"id":"xiaohongshulive","name":"小红书直播助手","exe":"小红书直播助手","hook":98},)json"
    R"json({"id":"xiaohongshusixintong","name":"小红书私信通","exe":"小红书私信通","hook":98},)json"
    R"json({"id":"xiaohongshuautoship","name":"小红书自动发货助手","exe":"小红书自动发货助手","hook":98},)json"
    R"json({"id":"dnplayer","name":"雷电模拟器","exe":"dnplayer","hook":98},)json"
    R"json({"id":"Nox","name":"夜神模拟器","exe":"Nox","hook":98},)json"
    R"json({"id":"MuMuPlayer","name":"MuMu模拟器","exe":"MuMuPlayer","hook":98},)json"
    R"json({"id":"ApowerMirror","name":"傲软投屏","exe":"ApowerMirror","hook":1},)json"
    R"json({"id":"TXEDU","name":"腾讯课堂","exe":"TXEDU","hook":1},)json"
    R"json({"id":"TFXLB","name":"趣学","exe":"TFXLB","hook":96},)json"
    R"json({"id":"AgisoPddClient","name":"拼多多发货助手","exe":"AgisoPddClient","hook":96},)json"
    R"json({"id":"bosszhipin","name":"BOSS直聘","exe":"boss-zhipin","hook":98},)json"
    R"json({"id":"bosszhipinweb","name":"BOSS直聘（网页）","class":"Chrome_WidgetWin_1","title":"BOSS直聘","tstyle":2,"hook":94},)json"
    R"json({"id":"haixiangapp","name":"海象APP","exe":"海象APP","hook":98},)json"
    R"json({"id":"xiaozhiniaokf","name":"小知鸟客服","exe":"小知鸟客服","hook":98},)json"
    R"json({"id":"ClownfishClient","name":"小丑鱼","exe":"ClownfishClient.App","hook":98},)json"
    R"json({"id":"EasyLiao","name":"易聊","exe":"EasyliaoClient,EasyLiaoClient_EP","hook":98},)json"
    R"json({"id":"LeChat","name":"乐聊","exe":"ChatPlusAI,乐聊CHaT++","hook":98},)json"
    R"json({"id":"haoxuezhuan","name":"好学Z","exe":"haoxuezhuan","hook":96},)json"
    R"json({"id":"yach","name":"知音楼","exe":"yach","hook":98},)json"
    R"json({"id":"idlebutler","name":"闲管家","exe":"闲管家-闲鱼工作台,闲管家","hook":98},)json"
    R"json({"id":"idlecsimchat","name":"闲鱼客服聊天","exe":"闲管家-闲鱼客服聊天,闲鱼客服-IM聊天","hook":98},)json"
    R"json({"id":"idleshop","name":"鱼店长","exe":"鱼店长","hook":98},)json"
    R"json({"id":"idleshoppro","name":"鱼店长Pro","exe":"AgisoIdleClient","hook":95},)json"
    R"json({"id":"idlefish_desktop","name":"闲鱼鱼小铺工作台","exe":"idlefish_desktop","hook":95},)json"
    R"json({"id":"meituanshop","name":"美团外卖商家版","exe":"美团外卖商家版","hook":98},)json"
    R"json({"id":"elemeshop","name":"饿了么商家版","exe":"eleme-napos","hook":98},)json"
    R"json({"id":"xixikf","name":"悉犀客服","class":"Chrome_WidgetWin_1","title":"悉犀客服","tstyle":2,"hook":98,"click":2},)json"
    R"json({"id":"shanhuketang","name":"珊瑚课堂","exe":"珊瑚课堂讲师端","hook":98},)json"
    R"json({"id":"DingTalkGov","name":"浙政钉","exe":"DingTalkGov","hook":24,"click":2},)json"
    R"json({"id":"neiwangtong","name":"内网通","exe":"ShiYeLine","hook":41},)json"
    R"json({"id":"WebBrowserWeChatOfficialAccount","name":"微信公众号","class":"Chrome_WidgetWin_1","title":"公众号","tstyle":2,"hook":98,"click":1,"offsetc":"0,-100"},)json"
    R"json({"id":"TencentMobileGameAssistant","name":"腾讯手游助手","exe":"AppMarket,AndroidEmulatorEx","hook":98},)json"
    R"json({"id":"kefugpt","name":"客服GPT","exe":"客服GPT,客服GPT-SAE,母语AI电商版","hook":98,"click":1},)json"
    R"json({"id":"dewucs","name":"得物商家客服","exe":"得物商家客服3.0,得物-商家客服","hook":98},)json",
    // piece 4
    R"json({"id":"MiYun","name":"米云","exe":"MiYun","hook":98},)json"
    R"json({"id":"WeixinStoreAssistant","name":"微信小店助手","exe":"微信小店助手","hook":98},)json"
    R"json({"id":"wumingchat","name":"悟空聊天","exe":"wumingchat4.2.7","hook":98},)json"
    R"json({"id":"WeiELiao","name":"微E聊","exe":"WeiELiao","hook":98,"click":2},)json"
    R"json({"id":"mostone_pro","name":"默往企业版","exe":"mostone_pro","hook":98},)json"
    R"json({"id":"vipshopcs","name":"唯品会店铺在线客服","exe":"nw","hook":98},)json"
    R"json({"id":"mafengwoshop","name":"马蜂窝商家","exe":"im-client","hook":98},)json"
    R"json({"id":"weidianchat","name":"微店","exe":"微店聊天","hook":98},)json"
    R"json({"id":"infoflow","name":"百度如流（百度HI）","exe":"infoflow,inf_p","hook":98},)json"
    R"json({"id":"YunXin","name":"苏宁云信","exe":"YunXin","hook":98},)json"
    R"json({"id":"TZKT","name":"潭州课堂","exe":"TZKT","hook":98},)json"
    R"json({"id":"fxiaoke","name":"纷享销客","exe":"纷享销客","hook":98},)json"
    R"json({"id":"tripshop","name":"携程旅游商家","exe":"旅游商家桌面版","hook":98},)json"
    R"json({"id":"qunarQChat","name":"去哪儿QChat","exe":"QChat","hook":98},)json"
    R"json({"id":"iMouse","name":"iMouse控制台专业版","exe":"iMouseManager","hook":98},)json"
    R"json({"id":"nebula","name":"星云","exe":"星云","hook":98,"click":1},)json"
    R"json({"id":"doubao","name":"豆包","exe":"Doubao","hook":98},)json"
    R"json({"id":"yuanbao","name":"腾讯元宝","exe":"yuanbao","hook":98},)json"
    R"json({"id":"dangdang","name":"铛铛","exe":"dangdang","hook":96},)json"
    R"json({"id":"BatChat","name":"蝙蝠","exe":"BatChat","hook":98,"click":1},)json"
    R"json({"id":"StarCloudWork","name":"星云就业","exe":"星云","hook":98,"click":1},)json"
    R"json({"id":"mstsc","name":"远程桌面连接","exe":"mstsc","hook":98},)json"
    R"json({"id":"Notepad","name":"记事本","exe":"Notepad,notepad","hook":98,"sorb":0},)json"
    R"json({"id":"JiDa","name":"即答","exe":"即答","hook":98,"click":1},)json"
    R"json({"id":"cus-industry","name":"京小智","exe":"cus-industry","hook":98},)json"
    R"json({"id":"Live800","name":"Live800","exe":"Live800","hook":98},)json"
    R"json({"id":"Foxmail","name":"Foxmail","exe":"Foxmail","hook":98},)json"
    R"json({"id":"TTKEFU","name":"TTKEFU","exe":"TTKEFU","hook":1},)json"
    R"json({"id":"iweisalekf","class":"Chrome_WidgetWin_1","title":"客服端","tstyle":2,"hook":98},)json"
    R"json({"id":"EC","name":"EC","exe":"EC","hook":1},)json"
    R"json({"id":"AM8","name":"AM8","exe":"AM8","hook":98},)json"
    R"json({"id":"Skype","name":"Skype","exe":"Skype","hook":98,"offsetf":"-7,0,-7","offsetm":"-7,7,-7"},)json"
    R"json({"id":"WhatsApp","name":"WhatsApp","exe":"WhatsApp,WhatsApp.Root","hook":98},)json"
    R"json({"id":"WhatsApp2","name":"WhatsApp","exe":"ApplicationFrameHost","title":"WhatsApp","tstyle":2,"hook":98},)json"
    R"json({"id":"Telegram","name":"Telegram","exe":"Telegram","hook":98},)json"
    R"json({"id":"DeepL","name":"DeepL","exe":"DeepL","hook":98},)json"
    R"json({"id":"LINE","name":"LINE","exe":"LINE","hook":98},)json"
    R"json({"id":"WebBrowser","name":"浏览器","exe":"chrome,360ChromeX,360chrome,360se,SogouExplorer,msedge,QQBrowser,firefox,opera,quark,HuaweiBrowser,liebao,2345Explorer","hook":98},)json"
    R"json({"id":"Chrome_WidgetWin_01","name":"内嵌谷歌浏览器内核的软件（不含浏览器）","class":"Chrome_WidgetWin_[0-1]","cstyle":1,"title":"^(?:(?!Chrome|Edge|360|迅雷|悬浮球|thunder|XMind|DevTools).)*$","tstyle":1,"hook":98}]}})json",
};

} // namespace

// Appends the four pieces in array order, so the result reads
// {"profile":{"supportim":[{"id":"QQ",...},...,{"id":"Chrome_WidgetWin_01",...}]}}. Nothing here
// parses or checks the text. A comma missing between entries, an extra comma after the last one,
// or pieces put in another order only shows up where the text is parsed. A new string about the
// size of the whole table is built on every call, so a caller that needs the text more than once
// can keep the result.
std::string ConfigManager::BuiltinSupportImJson() {
    // Starts empty and only grows; with the pieces as they are, the result is never empty.
    std::string json;
    // The pieces are views over static literals, so copying each view copies no text, and the text
    // it refers to lives for the whole run of the program.
    for (const std::string_view piece : kBuiltinPieces) {
        json += piece;
    }
    // Returned by value; the return moves or elides the string, so the table text is not copied a
    // second time.
    return json;
}
