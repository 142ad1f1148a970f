# cmake -DOUT=file.cpp -DDIR=dashboard -P EmbedAssets.cmake: the dashboard's
# three files as string_view constants (raw strings; none of the files may
# hold the delimiter).
set(out "// Made by EmbedAssets.cmake from ${DIR}: edit those files instead.\n#include \"collector/dashboard/DashboardAssets.h\"\n\nnamespace glowshot::collector {\n\n")
foreach(pair "kDashboardHtml=index.html" "kDashboardJs=dashboard.js" "kDashboardCss=dashboard.css")
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${DIR}/${file}" text)
  string(FIND "${text}" ")ASSET\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw-string delimiter )ASSET\"")
  endif()
  string(APPEND out "extern const std::string_view ${name};\nconst std::string_view ${name} = R\"ASSET(${text})ASSET\";\n\n")
endforeach()
string(APPEND out "}  // namespace glowshot::collector\n")
file(WRITE "${OUT}.tmp" "${out}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
