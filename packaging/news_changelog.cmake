# The Debian changelog made from NEWS.md, the one place a release's changes
# are written. NEWS.md has a section per release, newest first:
#
#   ## 1.0.0 (2027-01-03)
#
#   - A change, in one bullet,
#     continued on lines indented by two blanks.
#
# Each section becomes one changelog entry of the package, each bullet one
# "  * " item, dated at midnight UTC of its day.

# The RFC 5322 date of an ISO date: "Sun, 03 Jan 2027 00:00:00 +0000".
function(news_rfc_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "NEWS.md: '${iso}' is not a date of the form YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  set(day ${CMAKE_MATCH_3})
  # The day of the week by Sakamoto's method, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR i "${month} - 1")
  list(GET offsets ${i} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + 1${day} - 100) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${i} month_name)
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Reads NEWS.md: `newest_version` gets the version of its first section, and
# `changelog` the whole Debian changelog of `package`.
function(news_changelog news package maintainer newest_version changelog)
  file(STRINGS ${news} lines ENCODING UTF-8)
  set(text "")
  set(version "")
  set(newest "")
  set(date "")
  set(items "")
  # Ends the section being read: its entry goes after the ones before it.
  macro(close_section)
    if(version)
      if(NOT items)
        message(FATAL_ERROR "NEWS.md: the section of ${version} has no items")
      endif()
      news_rfc_date(${date} rfc)
      string(APPEND text "${package} (${version}) unstable; urgency=medium\n\n${items}\n"
                         " -- ${maintainer}  ${rfc}\n\n")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([^)]*)\\)$")
      close_section()
      set(version ${CMAKE_MATCH_1})
      set(date ${CMAKE_MATCH_2})
      set(items "")
      if(NOT newest)
        set(newest ${version})
      endif()
    elseif(line MATCHES "^##")
      message(FATAL_ERROR "NEWS.md: '${line}' is not a heading of the form '## 1.2.3 (YYYY-MM-DD)'")
    elseif(version AND line MATCHES "^- (.*)$")
      string(APPEND items "  * ${CMAKE_MATCH_1}\n")
    elseif(version AND items AND line MATCHES "^  ([^ ].*)$")
      string(APPEND items "    ${CMAKE_MATCH_1}\n")
    elseif(version AND NOT line STREQUAL "")
      message(FATAL_ERROR "NEWS.md: '${line}' in the section of ${version} is neither a bullet nor its continuation")
    endif()
  endforeach()
  close_section()
  if(NOT newest)
    message(FATAL_ERROR "NEWS.md has no release section")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" text "${text}")
  set(${newest_version} ${newest} PARENT_SCOPE)
  set(${changelog} "${text}" PARENT_SCOPE)
endfunction()
