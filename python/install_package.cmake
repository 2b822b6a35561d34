# Installs the package rfstage/ (the Python files and the engine) into the
# directory where RFSTAGE_PYTHON_EXECUTABLE finds packages for the install
# prefix: its user site for ~/.local, /usr/local/lib/python3.X/dist-packages
# for /usr/local on Debian, /usr/lib/python3/dist-packages for /usr. Any
# other prefix gets PREFIX/lib/python3.X/site-packages, to be put on
# PYTHONPATH. Without a built engine (a build of the program alone) it says
# so and installs nothing of the module.
if(NOT EXISTS "${RFSTAGE_MODULE_FILE}")
  message(STATUS "Skipping the Python module: it is not built (cmake --build ... --target rfstage_python)")
  return()
endif()

execute_process(
  COMMAND "${RFSTAGE_PYTHON_EXECUTABLE}" -c [=[
import os, site, sys, sysconfig
prefix = os.path.realpath(sys.argv[1])
found = None
for candidate in [*site.getsitepackages(), site.getusersitepackages()]:
    rest = os.path.relpath(os.path.realpath(candidate), prefix)
    if rest.split(os.sep)[0] == "lib":
        found = candidate
        break
if found is None:
    found = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    print("off-path", end=" ")
print(found, end="")
]=] "${CMAKE_INSTALL_PREFIX}"
  OUTPUT_VARIABLE answer
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RFSTAGE_PYTHON_EXECUTABLE} could not tell where packages go for ${CMAKE_INSTALL_PREFIX}")
endif()
set(off_path FALSE)
if(answer MATCHES "^off-path (.*)$")
  set(off_path TRUE)
  set(answer "${CMAKE_MATCH_1}")
endif()

file(INSTALL "${RFSTAGE_PACKAGE_DIR}" DESTINATION "${answer}" PATTERN "__pycache__" EXCLUDE)
if(off_path)
  message(STATUS "The Python module is in ${answer}/rfstage: add ${answer} to PYTHONPATH to import it")
endif()
