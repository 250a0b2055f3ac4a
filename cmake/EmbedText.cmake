# cmake -DIN=FILE -DOUT=SOURCE -DNAME=QUALIFIED_NAME -DHEADER=HEADER -P EmbedText.cmake
#
# Writes a C++ source that defines the std::string_view NAME (declared in
# HEADER) as the bytes of FILE, exactly: every byte as a hexadecimal
# escape, so no text in FILE can end or change the literal.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
# A line break in the literal every 32 bytes keeps the source readable to
# tools; adjacent string literals are joined by the compiler.
string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){32})" "\\1\"\n    \"" escaped
       "${escaped}")
file(SIZE ${IN} size)
file(WRITE ${OUT}.new
     "// Generated from ${IN} by EmbedText.cmake; edit that file instead.\n"
     "#include \"${HEADER}\"\n\n"
     "const std::string_view ${NAME}(\n    \"${escaped}\",\n    ${size});\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
