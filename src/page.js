// Zibrel Toolbar — the feature modules' one way to the bar script (renderer.js) and the
// catalogue (i18n.js). Those are classic scripts that run before any module; their globals
// are named here and nowhere else, so a module says what it uses by what it imports.
//
// Functions of the classic scripts are properties of the window; their constants and the
// page state are read by name (a module sees the global bindings of the page's scripts).

const page = globalThis;

// Without the host's bridge the bar script stops at its first line and the page stays static:
// the modules then leave the page alone too (each binds nothing while `bridged` is false),
// rather than each failing on what the bar script never defined. Not a top-level await: with
// one, the engine now and then left a module of the page unevaluated.
export const bridged = Boolean(page.hostBridge);

/** The hook the modules fill as they load; renderer.js calls them through it. */
export const features = bridged ? barFeatures : { startUp: [] };

export const $ = page.$;
export const invoke = page.invoke;
export const ignore = page.ignore;
export const errorText = page.errorText;
export const shownError = page.shownError;
export const shownLaunchError = page.shownLaunchError;
export const latestAnswer = page.latestAnswer;
export const isComposingKey = page.isComposingKey;
export const isActingEnter = page.isActingEnter;
export const isShowing = page.isShowing;

export const readSetting = page.readSetting;
export const readSwitch = page.readSwitch;
export const writeSetting = page.writeSetting;
export const writeList = page.writeList;

export const showToast = page.showToast;
export const showMsg = page.showMsg;
export const doSearch = page.doSearch;
export const searchAt = page.searchAt;
export const readHistory = page.readHistory;
export const removeHistoryEntry = page.removeHistoryEntry;
export const clearHistory = page.clearHistory;
export const historyClearUndoable = page.historyClearUndoable;
export const undoClearHistory = page.undoClearHistory;
export const showFieldMsg = page.showFieldMsg;
export const addCustomEngine = page.addCustomEngine;
export const getCustomEngines = page.getCustomEngines;
export const templateDomain = page.templateDomain;
export const setFavicon = page.setFavicon;
export const startApp = page.startApp;
export const applyAppIcon = page.applyAppIcon;
export const svgIcon = page.svgIcon;
export const markWindowColour = page.markWindowColour;

/** A catalogue text in the page's current language. */
export function text(key) {
  return t(key, lang);
}

/** The page's current interface language. */
export function currentLang() {
  return lang;
}

/** The selected site or engine id. */
export function selectedSite() {
  return currentSite;
}

export const catalogue = bridged
  ? {
      sites: SITES,
      customPrefix: CUSTOM_PREFIX,
      magnifier: MAGNIFIER,
      genericAppIcon: GENERIC_APP_ICON,
      shortcutAppPattern: SHORTCUT_APP_PATTERN,
      historyKey: KEY_HISTORY,
      historyHideDelayMs: HISTORY_HIDE_DELAY_MS,
    }
  : {};
