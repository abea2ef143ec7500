# cmake -DIN=<page> -DOUT=<page> -DVERSION=<version> -P man_page.cmake
#
# A manual page as it is installed: its header and footer name qxfax and
# its version, which the pages in man/ leave out so that the version stays
# written in one place. The footer is .Os's text; mandoc names the manual
# in the header from .Dt's third argument, groff (man's formatter on
# Debian) from its mdoc package's operating-system string, set after .Dd
# because .Dd loads the package when man reads the page.
if(NOT IN OR NOT OUT OR NOT VERSION)
  message(FATAL_ERROR "IN, OUT and VERSION must all be given")
endif()
file(READ ${IN} page)
foreach(macro Dd Dt Os)
  if(NOT page MATCHES "(^|\n)\\.${macro}[ \n]")
    message(FATAL_ERROR "${IN} has no .${macro} line")
  endif()
endforeach()
string(REGEX REPLACE "(^|\n)(\\.Dd [^\n]*)\n" "\\1\\2\n.ds doc-volume-operating-system qxfax ${VERSION}\n" page "${page}")
string(REGEX REPLACE "\n(\\.Dt [^ \n]+ [0-9])\n" "\n\\1 qxfax\n" page "${page}")
string(REGEX REPLACE "\n\\.Os\n" "\n.Os qxfax ${VERSION}\n" page "${page}")
file(WRITE ${OUT} "${page}")
