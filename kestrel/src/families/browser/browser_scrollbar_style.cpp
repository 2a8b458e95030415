/*
 * Builds the style sheet for a page's scroll bars and the script that installs it. The sheet takes
 * its colours from the theme record and its sizes from constants. The caller passes the finished
 * sheet to the script builder, which embeds it as a quoted JSON string. The script may run
 * repeatedly in one document, since it updates the style element it finds.
 */
#include "kestrel/src/families/browser/browser_scrollbar_style.h"

#include <cmath>
#include <cstdio>

#include "kestrel/src/families/browser/page_json.h"

namespace kestrel {

namespace {

// Whole lengths without decimals, others with two.
std::string px(double length) {
  // A length of 8 gives "8px" and 4.5 gives "4.50px".
  char out[48];
  if (std::floor(length) == length) {
    std::snprintf(out, sizeof out, "%.0fpx", length);
  } else {
    std::snprintf(out, sizeof out, "%.2fpx", length);
  }
  return out;
}

// The sizes match the ScrolledComposite record's defaults but are fixed here:
// a host theme cannot make page scroll bars unusable.
constexpr double kThickness = 8;
constexpr double kThumbRadius = 4;
constexpr double kMinThumbLength = 48;

}  // namespace

std::string cssRgba(tk::Color color, double alphaFactor) {
  char out[64];
  std::snprintf(out, sizeof out, "rgba(%u,%u,%u,%.3f)", tk::colorRed(color), tk::colorGreen(color),
                tk::colorBlue(color), tk::colorOpacity(color) * alphaFactor);
  return out;
}

std::string browserScrollbarCss(const ScrolledCompositeThemeExtension& theme) {
  const std::string thumb = cssRgba(theme.thumbColor);
  std::string css;
  css += "::-webkit-scrollbar{width:" + px(kThickness) + ";height:" + px(kThickness) + ";background-color:transparent}";
  css += "::-webkit-scrollbar-button{display:none}";
  css += "::-webkit-scrollbar-track,::-webkit-scrollbar-corner{background-color:transparent}";
  css += "::-webkit-scrollbar-track:hover{background-color:" + cssRgba(theme.trackHoverColor, 0.5) + "}";
  css += "::-webkit-scrollbar-thumb{background-color:" + thumb + ";border-radius:" + px(kThumbRadius) +
         ";min-width:" + px(kMinThumbLength) + ";min-height:" + px(kMinThumbLength) + "}";
  css += "::-webkit-scrollbar-thumb:hover,::-webkit-scrollbar-thumb:active{background-color:" +
         cssRgba(theme.thumbActiveColor) + "}";
  // This is for engines without the WebKit pseudo-elements. ":where(html)" has no specificity, so
  // a page's own rule for html wins.
  css += "@supports not selector(::-webkit-scrollbar){:where(html){scrollbar-color:" + thumb +
         " transparent;scrollbar-width:thin}}";
  return css;
}

std::string browserScrollbarStyleScript(const std::string& css) {
  // As the first child, the element comes before the page's own style sheets, so their rules of
  // equal weight win. The text is compared first to avoid restyling for an unchanged sheet.
  return "(function(css){"
         "function install(){"
         "var el=document.getElementById('tessel-scrollbar-style');"
         "if(!el){"
         "var parent=document.head||document.documentElement;"
         "if(!parent)return false;"
         "el=document.createElement('style');"
         "el.id='tessel-scrollbar-style';"
         "parent.insertBefore(el,parent.firstChild);"
         "}"
         "if(el.textContent!==css)el.textContent=css;"
         "return true;"
         "}"
         "if(install())return;"
         "var observer=new MutationObserver(function(){if(install())observer.disconnect();});"
         "observer.observe(document,{childList:true});"
         "})(" +
         jsonString(css) + ");";
}

}  // namespace kestrel
