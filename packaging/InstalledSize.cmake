# Run by cpack once the package is made (CPACK_PACKAGE_FILES). CPack sums the sizes stat gives
# for every path, so each folder counts 4 KiB and a link counts as the file it leads to. dpkg
# counts each file's size in whole KiB and 1 KiB for anything else; the package is unpacked
# and made again with dpkg-deb, that count in its Installed-Size and nothing else changed.
# dpkg-deb takes its time stamps from SOURCE_DATE_EPOCH as CPack does.
# CPack makes the folders above the installed ones (usr/, usr/share/, ...) with the builder's
# umask, and dpkg-deb packs the modes it finds: so they are set here as Debian has them,
# 0755 for folders and programs and 0644 for the rest, whatever the umask was.
foreach(Package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT Package MATCHES "\\.deb$")
    continue()
  endif()
  set(Tree ${Package}.tree)
  file(REMOVE_RECURSE ${Tree})
  execute_process(COMMAND dpkg-deb -R ${Package} ${Tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find ${Tree} ( -type d -o -type f -perm -u=x ) -exec chmod 0755 {} +
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find ${Tree} -type f ! -perm -u=x -exec chmod 0644 {} +
                  COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE Entries LIST_DIRECTORIES true RELATIVE ${Tree} ${Tree}/*)
  set(KiB 1)  # the package's root folder
  foreach(Entry IN LISTS Entries)
    if(Entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK ${Tree}/${Entry} OR IS_DIRECTORY ${Tree}/${Entry})
      math(EXPR KiB "${KiB} + 1")
    else()
      file(SIZE ${Tree}/${Entry} Bytes)
      math(EXPR KiB "${KiB} + (${Bytes} + 1023) / 1024")
    endif()
  endforeach()

  file(READ ${Tree}/DEBIAN/control Control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${KiB}\n" Fixed "${Control}")
  if(Fixed STREQUAL Control AND NOT Control MATCHES "\nInstalled-Size: ${KiB}\n")
    message(FATAL_ERROR "${Package}: no Installed-Size field to correct")
  endif()
  file(WRITE ${Tree}/DEBIAN/control "${Fixed}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z9 -b ${Tree} ${Package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${Tree})
endforeach()
