; The Windows installer, a 64-bit program: the VST3 bundle into the common VST3 folder, where every
; host looks; the factory presets into the common VST3 presets folder, where hosts' preset browsers
; look for every user's; the standalone app into Program Files, with a Start-menu entry for every
; user; and an uninstaller, listed under the system's installed apps, that removes exactly what was
; installed. Folders are removed only once empty, so nothing else in them is touched.
;
;   makensis -DVERSION=1.9.0 -DSTAGE=<folder with Volmira.vst3, Volmira.exe, Presets and Presets.nsh>
;            -DOUT_FILE=<setup.exe> Volmira.nsi

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!define MAKER "Quillory"
!define PRODUCT "Volmira"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${MAKER} ${PRODUCT}"
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define START_MENU_FOLDER "$SMPROGRAMS\${MAKER}"
; %PROGRAMDATA%, for the shell's folders are those of all users (.onInit).
!define PRESETS_ROOT "$APPDATA\VST3 Presets"
!define PRESET_FOLDER "${PRESETS_ROOT}\${MAKER}\${PRODUCT}"
; The app is the live compressor and the file leveller both; its shortcut says so.
!define SHORTCUT "${PRODUCT} - compressor and file leveller.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${MAKER}\${PRODUCT}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${MAKER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${MAKER}"

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Function un.onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Section "${PRODUCT}"
    SetOutPath "${VST3_BUNDLE}\Contents\x86_64-win"
    File "${STAGE}\${PRODUCT}.vst3\Contents\x86_64-win\${PRODUCT}.vst3"

    ; The factory presets, one file each by name (Presets.nsh lists them).
    SetOutPath "${PRESET_FOLDER}"
    !macro VOLMIRA_PRESET name
        File "${STAGE}\Presets\${name}"
    !macroend
    !include "${STAGE}\Presets.nsh"
    !macroundef VOLMIRA_PRESET

    SetOutPath "$INSTDIR"
    File "${STAGE}\${PRODUCT}.exe"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateDirectory "${START_MENU_FOLDER}"
    CreateShortcut "${START_MENU_FOLDER}\${SHORTCUT}" "$INSTDIR\${PRODUCT}.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "${VST3_BUNDLE}\Contents\x86_64-win\${PRODUCT}.vst3"
    RMDir "${VST3_BUNDLE}\Contents\x86_64-win"
    RMDir "${VST3_BUNDLE}\Contents"
    RMDir "${VST3_BUNDLE}"
    RMDir "$COMMONFILES64\VST3"

    !macro VOLMIRA_PRESET name
        Delete "${PRESET_FOLDER}\${name}"
    !macroend
    !include "${STAGE}\Presets.nsh"
    !macroundef VOLMIRA_PRESET
    RMDir "${PRESET_FOLDER}"
    RMDir "${PRESETS_ROOT}\${MAKER}"
    RMDir "${PRESETS_ROOT}"

    Delete "${START_MENU_FOLDER}\${SHORTCUT}"
    RMDir "${START_MENU_FOLDER}"

    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${MAKER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
