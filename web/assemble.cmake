# Puts the page together: the styles, the worker (the module, the reader of pieces and what
# drives them) and the page's script into page.html, so that one file holds everything.
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/page.css style)
file(READ ${MODULE} module)
file(READ ${SOURCE}/pieces.js pieces)
file(READ ${SOURCE}/worker.js worker)
file(READ ${SOURCE}/page.js script)
foreach(part module pieces worker script style)
  # Text inside a script element ends at the first "</script"; none may hold one.
  string(FIND "${${part}}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${part} holds </script at ${at}")
  endif()
endforeach()
string(REPLACE "/*@STYLE@*/" "${style}" page "${page}")
string(REPLACE "/*@WORKER@*/" "${module}\n${pieces}\n${worker}" page "${page}")
string(REPLACE "/*@SCRIPT@*/" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
