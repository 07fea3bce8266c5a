// What the host application implements: one-shot calls, the update manager, buttons, ads,
// sharing and the game's custom host calls, all as host objects (40-wx.js).
(function (global, native) {
    'use strict';

    var wa = native._wagame;
    var wx = wa.wx;

    var oneShotCalls = {
        addCard: 'AddCard@',
        authorize: 'Authorize@',
        checkIsUserAdvisedToRest: 'CheckIsUserAdvisedToRest@',
        checkSession: 'CheckSession@',
        getLocation: 'GetLocation@',
        getWeRunData: 'GetRunData@',
        getSetting: 'GetSetting@',
        getShareInfo: 'GetShareInfo@',
        getUserInfo: 'GetUserInfo@',
        hideLoading: 'HideLoading@',
        hideShareMenu: 'HideShareMenu@',
        hideToast: 'HideToast@',
        login: 'Login@',
        navigateToMiniProgram: 'NavigateToMiniProgram@',
        openCard: 'OpenCard@',
        openCustomerServiceConversation: 'OpenCustomerServiceConversation@',
        openSetting: 'OpenSetting@',
        requestMidasPayment: 'RequestPayment@',
        setMenuStyle: 'SetMenuStyle@',
        shareAppMessage: 'ShareAppMessage@',
        showActionSheet: 'ShowActionSheet@',
        showLoading: 'ShowLoading@',
        showModal: 'ShowModal@',
        showShareMenu: 'ShowShareMenu@',
        showToast: 'ShowToast@',
        updateShareMenu: 'UpdateShareMenu@'
    };
    Object.keys(oneShotCalls).forEach(function (name) {
        wx[name] = wa.hostFunction(oneShotCalls[name]);
    });

    // Calls the host offers no implementation for answer at once with a failure.
    function unsupported(name) {
        return function (options) {
            wa.fail(options, { errMsg: name + ':fail not supported' });
        };
    }
    wx.setUserCloudStorage = unsupported('setUserCloudStorage');
    wx.removeUserCloudStorage = unsupported('removeUserCloudStorage');

    wx.setEnableDebug = function (options) {
        wa.succeed(options, {});
    };
    wx.getLogManager = function () {
        var console = global.console || {};
        function forward(name) {
            return function () {
                if (typeof console[name] === 'function')
                    console[name].apply(console, arguments);
            };
        }
        return { debug: forward('debug'), info: forward('info'), log: forward('log'), warn: forward('warn') };
    };
    wx.getMenuButtonBoundingClientRect = function () {
        return { width: 0, height: 0, top: 0, left: 0, right: 0, bottom: 0 };
    };

    // ---- The update manager ----

    var updateManager = null;
    wx.getUpdateManager = function () {
        if (updateManager)
            return updateManager;
        updateManager = wa.makeLastingObject('UpdateManager', {}, ['checkForUpdate', 'updateReady', 'updateFailed']);
        updateManager.applyUpdate = function () {
            updateManager._host.send('applyUpdate', {});
        };
        return updateManager;
    };

    // ---- Buttons ----

    // A button drawn by the host; a tap makes the one-shot call `tapType`, whose answer goes to
    // the button's tap listeners.
    function createButton(kind, tapType, options) {
        options = options || {};
        var data = wa.plainData(options);
        data.kind = kind;
        var button = wa.makeLastingObject('Button', data, ['tap']);
        var host = button._host;
        var tapListeners = [];
        button.onTap = function (fn) {
            if (typeof fn === 'function' && tapListeners.indexOf(fn) === -1)
                tapListeners.push(fn);
        };
        button.offTap = function (fn) {
            if (fn === undefined)
                tapListeners.length = 0;
            else if (tapListeners.indexOf(fn) !== -1)
                tapListeners.splice(tapListeners.indexOf(fn), 1);
        };
        var tapData = {};
        if (tapType === 'UserInfoButtonTap@')
            tapData.lang = options.lang === undefined ? 'zh_CN' : options.lang;
        host.onMessage = function (cmd) {
            if (cmd !== 'tap')
                return;
            function answer(result) {
                var list = tapListeners.slice();
                for (var i = 0; i < list.length; i++)
                    wa.call(list[i], [result]);
            }
            wa.hostCall(tapType, { success: answer, fail: answer }, tapData);
        };
        button.type = options.type;
        button.text = options.text;
        button.image = options.image;
        button.style = options.style;
        button.show = function () {
            host.send('show', {});
        };
        button.hide = function () {
            host.send('hide', {});
        };
        button.destroy = function () {
            host.destroy();
        };
        return button;
    }
    wx.createUserInfoButton = function (options) {
        return createButton('UserInfo', 'UserInfoButtonTap@', options);
    };
    wx.createFeedbackButton = function (options) {
        return createButton('Feedback', 'FeedbackButtonTap@', options);
    };
    wx.createOpenSettingButton = function (options) {
        return createButton('OpenSetting', 'OpenSettingButtonTap@', options);
    };
    wx.createGameClubButton = function (options) {
        return createButton('GameClub', 'GameClubButtonTap@', options);
    };

    // ---- Ads ----

    function createAd(type, options, events, commands) {
        var ad = wa.makeLastingObject(type, wa.plainData(options), events);
        var host = ad._host;
        commands.forEach(function (cmd) {
            ad[cmd] = function () {
                host.send(cmd, {});
                return Promise.resolve();
            };
        });
        ad.destroy = function () {
            host.destroy();
        };
        return ad;
    }
    wx.createBannerAd = function (options) {
        var ad = createAd('BannerAd', options, ['load', 'error', 'resize'], ['show', 'hide']);
        ad.style = options && options.style ? options.style : {};
        return ad;
    };
    wx.createRewardedVideoAd = function (options) {
        return createAd('RewardedVideoAd', options, ['load', 'error', 'close'], ['load', 'show']);
    };
    wx.createInterstitialAd = function (options) {
        return createAd('InterstitialAd', options, ['load', 'error', 'close'], ['load', 'show']);
    };

    // ---- Sharing and the open data context ----

    // The host asks for the share content with an "RTGlobalEvent" that carries an id: the
    // listeners' results go back as its "RTGlobalCallback".
    wa.addGlobalEventPair('ShareAppMessage', 'ShareAppMessage');

    wa.addEventPair('Message', 'message');
    wx.postMessage = function (message) {
        wa.emit('message', [message]);
    };
    wx.getOpenDataContext = function () {
        return {
            canvas: global.sharedCanvas,
            postMessage: wx.postMessage
        };
    };

    // ---- The game's own host calls ----

    wx.customPromise = function (name, args) {
        return new Promise(function (resolve, reject) {
            wa.hostCall('custom.' + name, { success: resolve, fail: reject }, args === undefined ? {} : args);
        });
    };
    wx.onCustomEvent = function (name, fn) {
        wa.onGlobalEvent('custom.' + name, fn);
    };
    wx.offCustomEvent = function (name, fn) {
        wa.offGlobalEvent('custom.' + name, fn);
    };

    var cloud = {};
    ['init', 'callFunction', 'callContainer', 'uploadFile', 'downloadFile', 'deleteFile', 'getTempFileURL',
        'Cloud', 'getWXContext', 'logger', 'CDN', 'getCloudCallSign', 'openapi', 'CloudID', 'getOpenData',
        'getVoIPSign', 'database'].forEach(function (name) {
        cloud[name] = function () {};
    });
    wx.cloud = cloud;
})(this, vesko_native);
