# What the Windows installation holds beside the programs and the templates:
# the NOTICE. The setup program and the ZIP are made by
# scripts/build-release.sh from this installation (packaging/windows/).
install(FILES NOTICE DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME NOTICE.txt)
