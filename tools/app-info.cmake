# Fills the desktop entry or the AppStream metadata template with the texts of every language.
# -D TEMPLATE=<file.in> -D OUTPUT=<file> -D I18N_DIR=<dir> -D LANGUAGES=<en;de;...>
# -D VERSION=<x.y.z> -D RELEASE_DATE=<YYYY-MM-DD> -D HOMEPAGE=<url>
# English is the untranslated value, as desktop environments and software centres expect.

foreach(language IN LISTS LANGUAGES)
  file(READ "${I18N_DIR}/${language}.json" catalogue)
  foreach(key genericName summary keywords descriptionIntro descriptionData screenshotMainView screenshotSettings)
    string(JSON text GET "${catalogue}" appInfo ${key})
    set(${key}_${language} "${text}")
  endforeach()
endforeach()
set(translated ${LANGUAGES})
list(REMOVE_ITEM translated en)

# One `Key=` line in English, then one `Key[xx]=` line per other language.
function(desktop_lines out desktopKey textKey)
  set(lines "${desktopKey}=${${textKey}_en}")
  foreach(language IN LISTS translated)
    string(APPEND lines "\n${desktopKey}[${language}]=${${textKey}_${language}}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One element in English, then one per other language with `xml:lang`.
function(xml_elements out indent element textKey)
  xml_escape(text "${${textKey}_en}")
  set(lines "${indent}<${element}>${text}</${element}>")
  foreach(language IN LISTS translated)
    xml_escape(text "${${textKey}_${language}}")
    string(APPEND lines "\n${indent}<${element} xml:lang=\"${language}\">${text}</${element}>")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

desktop_lines(GENERIC_NAME_LINES GenericName genericName)
desktop_lines(COMMENT_LINES Comment summary)
desktop_lines(KEYWORD_LINES Keywords keywords)
xml_elements(SUMMARY_ELEMENTS "  " summary summary)
xml_elements(DESCRIPTION_INTRO "    " p descriptionIntro)
xml_elements(DESCRIPTION_DATA "    " p descriptionData)
xml_elements(CAPTION_MAIN_VIEW "      " caption screenshotMainView)
xml_elements(CAPTION_SETTINGS "      " caption screenshotSettings)

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
