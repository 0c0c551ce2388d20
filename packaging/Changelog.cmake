# Reads the release history in CHANGELOG (Debian's changelog format) for the metainfo's releases.
#
# CHANGELOG is the one place a release is written down: the package carries it as its changelog,
# and the AppStream metainfo lists the same releases, so the two cannot disagree. The format is
# Debian's (see deb-changelog(5)): an entry per release, newest first,
#
#   rozdily (VERSION) DISTRIBUTION; urgency=URGENCY
#   <blank>
#     * a change, continued on lines
#       indented by four spaces
#   <blank>
#    -- NAME <EMAIL>  Www, DD Mmm YYYY HH:MM:SS +ZZZZ
#
# and a line this reader does not know is a configure error naming it, never a silent gap in the
# releases.

# rozdily_read_changelog(PATH VERSION_VAR RELEASES_VAR): sets VERSION_VAR to the newest release's
# version and RELEASES_VAR to the metainfo's <release> elements, newest first.
function(rozdily_read_changelog path version_var releases_var)
  file(READ "${path}" text)
  # CMake lists split at semicolons (the entry's first line has one) and not inside square
  # brackets: placeholders keep all three through the split into lines.
  string(ASCII 1 semicolon)
  string(ASCII 2 open_bracket)
  string(ASCII 3 close_bracket)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(releases "")
  set(newest "")
  set(version "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(where "${path}:${number}")
    if(line MATCHES "^rozdily \\(([0-9][0-9A-Za-z.+~]*)\\) [a-z-]+${semicolon} urgency=[a-z]+$")
      if(NOT version STREQUAL "")
        message(FATAL_ERROR "${where}: the release ${version} above has no ' -- NAME <EMAIL>  DATE' line")
      endif()
      set(version "${CMAKE_MATCH_1}")
      set(items "")
      if(newest STREQUAL "")
        set(newest "${version}")
      endif()
    elseif(line MATCHES "^  \\* (.+)$")
      if(version STREQUAL "")
        message(FATAL_ERROR "${where}: a change outside a release: ${line}")
      endif()
      list(APPEND items "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    ([^ ].*)$")
      if(items STREQUAL "")
        message(FATAL_ERROR "${where}: a continuation line with no change before it: ${line}")
      endif()
      list(POP_BACK items item)
      list(APPEND items "${item} ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- [^ ].* <[^ ]+@[^ ]+>  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) [0-9:]+ [+-][0-9]+$")
      set(day "${CMAKE_MATCH_1}")
      set(month_name "${CMAKE_MATCH_2}")
      set(year "${CMAKE_MATCH_3}")
      list(FIND months "${month_name}" month)
      if(version STREQUAL "")
        message(FATAL_ERROR "${where}: a release's last line with no release above it: ${line}")
      elseif(month EQUAL -1)
        message(FATAL_ERROR "${where}: '${month_name}' is not a month (Jan, Feb, ... Dec): ${line}")
      elseif(items STREQUAL "")
        message(FATAL_ERROR "${where}: the release ${version} lists no change")
      endif()
      math(EXPR month "${month} + 1")
      if(month LESS 10)
        set(month "0${month}")
      endif()
      string(LENGTH "${day}" day_digits)
      if(day_digits EQUAL 1)
        set(day "0${day}")
      endif()
      # Escaped for XML only now, and with the placeholder for the entities' semicolons, which
      # would split the list of changes.
      list(TRANSFORM items REPLACE "&" "&amp${semicolon}")
      list(TRANSFORM items REPLACE "<" "&lt${semicolon}")
      list(TRANSFORM items REPLACE ">" "&gt${semicolon}")
      list(LENGTH items count)
      if(count EQUAL 1)
        set(description "        <p>${items}</p>")
      else()
        list(TRANSFORM items PREPEND "          <li>")
        list(TRANSFORM items APPEND "</li>")
        list(JOIN items "\n" list_items)
        set(description "        <ul>\n${list_items}\n        </ul>")
      endif()
      string(APPEND releases
        "    <release version=\"${version}\" date=\"${year}-${month}-${day}\">\n"
        "      <description>\n${description}\n      </description>\n"
        "    </release>\n")
      set(version "")
    elseif(NOT line MATCHES "^ *$")
      message(FATAL_ERROR "${where}: not a line of Debian's changelog format: ${line}")
    endif()
  endforeach()
  if(NOT version STREQUAL "")
    message(FATAL_ERROR "${path}: the release ${version} has no ' -- NAME <EMAIL>  DATE' line")
  endif()
  if(newest STREQUAL "")
    message(FATAL_ERROR "${path}: no release")
  endif()
  string(REPLACE "${semicolon}" ";" releases "${releases}")
  string(REPLACE "${open_bracket}" "[" releases "${releases}")
  string(REPLACE "${close_bracket}" "]" releases "${releases}")
  string(STRIP "${releases}" releases)
  set(${version_var} "${newest}" PARENT_SCOPE)
  set(${releases_var} "${releases}" PARENT_SCOPE)
endfunction()
