; travoxa's setup program for Windows (NSIS 3). Made by scripts/build-release.sh:
;   makensis -DVERSION=<version> -DSOURCE=<installed files> -DOUTFILE=<setup.exe> travoxa.nsi
; SOURCE holds what `cmake --install` of the Windows build puts there: the
; programs with the templates travoxa.adr and travoxa1.adr beside them, where
; the programs look for them. Silent: setup.exe /S /D=C:\Pfad\travoxa
; A 64-bit setup for the 64-bit programs (it needs no 32-bit Windows layer).
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!ifndef VERSION | SOURCE | OUTFILE
  !error "makensis -DVERSION=... -DSOURCE=... -DOUTFILE=... travoxa.nsi"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\travoxa"

Name "travoxa ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\travoxa"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "travoxa ${VERSION}"

!define MUI_ABORTWARNING
; The program's icon (app/win32/travoxa.ico, made from app/travoxa.svg by
; tools/make_icon.py) on the setup and the uninstaller too; makensis reads the
; path from the script's folder.
!define MUI_ICON "../../app/win32/travoxa.ico"
!define MUI_UNICON "../../app/win32/travoxa.ico"
!define MUI_WELCOMEPAGE_TEXT "Dieser Assistent installiert travoxa ${VERSION}: Geocache-Listen (GPX-Dateien und Cache-Listen) werden zu Adressbüchern des Routenplaners.$\r$\n$\r$\nZum Fortfahren auf Weiter klicken."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Section "travoxa"
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"

  ; The start menu: the window where it is part of the build, and a command
  ; prompt in the program folder for the command line.
  CreateDirectory "$SMPROGRAMS\travoxa"
  !if /FileExists "${SOURCE}\travoxa.exe"
    CreateShortcut "$SMPROGRAMS\travoxa\travoxa.lnk" "$INSTDIR\travoxa.exe"
  !endif
  CreateShortcut "$SMPROGRAMS\travoxa\travoxa (Eingabeaufforderung).lnk" "$SYSDIR\cmd.exe" \
    '/k "cd /d "$INSTDIR" && travoxa-cli.exe --help"' "$SYSDIR\cmd.exe" 0
  CreateShortcut "$SMPROGRAMS\travoxa\travoxa deinstallieren.lnk" "$INSTDIR\Deinstallieren.exe"

  ; "Apps" (Programs and Features) lists it with its uninstaller.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "travoxa"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "travoxa"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
  !if /FileExists "${SOURCE}\travoxa.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\travoxa.exe"
  !endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the setup installed, by name: a folder the user chose may hold
; other files, which stay.
Section "Uninstall"
  Delete "$INSTDIR\travoxa-cli.exe"
  Delete "$INSTDIR\travoxa.exe"
  Delete "$INSTDIR\NOTICE.txt"
  RMDir /r "$INSTDIR\travoxa.adr"
  RMDir /r "$INSTDIR\travoxa1.adr"
  Delete "$INSTDIR\Deinstallieren.exe"
  RMDir "$INSTDIR"
  RMDir /r "$SMPROGRAMS\travoxa"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
