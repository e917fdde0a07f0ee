# The plug-ins this program ships, one folder each: a new store or source is
# its folder and one word here. The build, the tests that run over every
# store or every web vendor, and the fuzz targets all read these lists.
#
# The stores (format plug-ins), in plugins/format/<folder>.
set(MB_STORES textstore metastock)
# The web vendors, in plugins/source/<folder>: sources on the web frame,
# whose logic is the library <folder>_core.
set(MB_WEB_SOURCES finam google yahoo ua nasdaq rts)
# The sources that read local files or a database, in plugins/source/<folder>.
set(MB_LOCAL_SOURCES textfiles mt4 odbc)
