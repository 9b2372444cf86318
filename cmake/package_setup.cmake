# cmake -DTOOL=... -DIMAGE=... -DHELP=... -DPACK=... -DOUTPUT=... -P cmake/package_setup.cmake:
# the packaging step of the delivered installer at once, for scripts/package-setup.sh.
include(${CMAKE_CURRENT_LIST_DIR}/QorlumSetup.cmake)
qorlum_append_setup_pieces(TOOL ${TOOL} IMAGE ${IMAGE} HELP ${HELP} PACK ${PACK} OUTPUT ${OUTPUT})
