# The installed bundle: `cmake --install` (and the package) lay out below the prefix what
# the build's bundle folder holds.
#
# Every program and shared object built into the bundle folder (an executable whose
# RUNTIME_OUTPUT_DIRECTORY, a library whose LIBRARY_OUTPUT_DIRECTORY lies in it) is
# installed as a target, found by a walk over all targets: a new one needs no install rule
# of its own. Installing it as a target lets CMake swap the build's RPATH, which names the
# build folder, for one relative to the file's own folder ($ORIGIN) and strip it where
# asked (`--strip`, the package); a shared object gets no execute bit on any system. The
# rest of the folder (Info.plist, Resources/, Extras/, PlugIns/) is copied as it is.

# The targets defined in `directory` and the folders below it, into `out`.
function(_velmor_targets_below directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _velmor_targets_below(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The name of the file that `target` (of `type`) builds, into `out`.
function(_velmor_target_file_name target type out)
  if(type STREQUAL "EXECUTABLE")
    set(stem EXECUTABLE)
  elseif(type STREQUAL "MODULE_LIBRARY")
    set(stem SHARED_MODULE)
  else()
    set(stem SHARED_LIBRARY)
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(prefix ${target} PREFIX)
  if(prefix STREQUAL "prefix-NOTFOUND")
    set(prefix "${CMAKE_${stem}_PREFIX}")
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(suffix STREQUAL "suffix-NOTFOUND")
    set(suffix "${CMAKE_${stem}_SUFFIX}")
  endif()
  set(${out} "${prefix}${name}${suffix}" PARENT_SCOPE)
endfunction()

# Installs the bundle folder into `destination` (relative to the prefix). Called once all
# targets are defined.
function(velmor_install_bundle destination)
  _velmor_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(exclusions)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(kind RUNTIME)
      set(permissions)
    elseif(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      set(kind LIBRARY)
      set(permissions PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    else()
      continue()
    endif()
    get_target_property(folder ${target} ${kind}_OUTPUT_DIRECTORY)
    if(NOT folder)
      continue()
    endif()
    cmake_path(IS_PREFIX VELMOR_BUNDLE_DIR "${folder}" NORMALIZE inside)
    if(NOT inside)
      continue()
    endif()
    file(RELATIVE_PATH subfolder ${VELMOR_BUNDLE_DIR} ${folder})
    file(RELATIVE_PATH to_libraries ${folder} ${VELMOR_LIB_DIR})
    if(to_libraries STREQUAL "")
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    else()
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libraries}")
    endif()
    install(TARGETS ${target} ${kind} DESTINATION ${destination}/${subfolder} ${permissions})
    _velmor_target_file_name(${target} ${type} file_name)
    # The exclusion matches the whole path: a PATTERN would match any file or folder of
    # that name, the bundle folder itself included.
    string(REGEX REPLACE "([][+.*?()^$|{}\\])" "\\\\\\1" path_expression "${folder}/${file_name}")
    list(APPEND exclusions REGEX "^${path_expression}$" EXCLUDE)
  endforeach()
  install(DIRECTORY ${VELMOR_BUNDLE_DIR}/ DESTINATION ${destination} USE_SOURCE_PERMISSIONS ${exclusions})
endfunction()
