# Fills a template at build time with what tastra-catalogue derived from the
# device catalogue (the model names, the AppStream modaliases), so the man
# page, the completions and the metainfo list exactly the supported boards.
#   cmake -DIN=... -DOUT=... -DMODELS=<file> -DMODALIASES=<file> -DPROJECT_VERSION=... [-DGZIP=ON] -P FromCatalogue.cmake
file(STRINGS ${MODELS} model_lines)
list(JOIN model_lines " " TASTRA_MODELS)
list(JOIN model_lines ", " TASTRA_MODEL_LIST)
file(READ ${MODALIASES} TASTRA_MODALIASES)
string(REGEX REPLACE "\n$" "" TASTRA_MODALIASES "${TASTRA_MODALIASES}")
configure_file(${IN} ${OUT}.tmp @ONLY)
if(GZIP)
  # Man pages ship compressed, with no name or time in the header, so the
  # package is the same from one build to the next.
  execute_process(COMMAND gzip -9nf ${OUT}.tmp RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${OUT} failed")
  endif()
  file(RENAME ${OUT}.tmp.gz ${OUT})
else()
  file(RENAME ${OUT}.tmp ${OUT})
endif()
