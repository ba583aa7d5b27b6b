# Writes the page: the template with the program (its script and its
# code), its style sheet and its icon in it, so that the page is one file
# that needs nothing else.
#   cmake -DPAGE=page.html -DSTYLE=page.css -DSCRIPT=merong.js -DWASM=merong.wasm -DICON=merong.svg
#     -DOUT=merong.html -P inline.cmake
file(READ ${PAGE} page)
file(READ ${SCRIPT} script)
# The code in base64, for the page's script to hand the program.
execute_process(COMMAND base64 -w 0 ${WASM} OUTPUT_VARIABLE code COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "/* the program's code */" "${code}" page "${page}")
# The style sheet as a string in the page's script: no comment, no line
# break, nothing that would end the string.
file(READ ${STYLE} style)
string(REGEX REPLACE "/\\*[^*]*\\*/" "" style "${style}")
string(REGEX REPLACE "[ \n]+" " " style "${style}")
string(STRIP "${style}" style)
string(REPLACE "\\" "\\\\" style "${style}")
string(REPLACE "\"" "\\\"" style "${style}")
string(REPLACE "/* the style */" "${style}" page "${page}")
# The icon as a data: URL, in a string in the page's script: no
# declaration, no comment, no line break, and nothing that would end the
# string or the URL.
file(READ ${ICON} icon)
string(REGEX REPLACE "<\\?xml[^>]*>|<!--[^>]*-->" "" icon "${icon}")
string(REGEX REPLACE "[ \n]+" " " icon "${icon}")
string(STRIP "${icon}" icon)
foreach(pair "%;%25" "\";'" "#;%23" "<;%3C" ">;%3E")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(REPLACE "${from}" "${to}" icon "${icon}")
endforeach()
string(REPLACE "/* the icon */" "${icon}" page "${page}")
# Nothing in the script may end the element that holds it.
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "/* the program */" "${script}" page "${page}")
file(WRITE ${OUT} "${page}")
