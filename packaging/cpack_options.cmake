# Read by cpack for each generator. Each component's description starts with
# its own synopsis line, so the project's summary is not put before it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
