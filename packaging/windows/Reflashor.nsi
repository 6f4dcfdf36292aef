; The Windows installer: the program in Program Files, a Start-menu shortcut for
; every user, and an uninstaller listed in Apps & features. Installs per machine
; (administrators only). /S installs or uninstalls without asking anything.
;
; Installing over an earlier version upgrades it in place: the same folder,
; shortcut and Apps & features entry. Installing or uninstalling while the
; program runs asks to close it first; silently, it ends with EXIT_PROGRAM_RUNNING
; and changes nothing.
;
; Made by the windows_installer target (packaging/windows/CMakeLists.txt), which
; defines PRODUCT, VERSION, FILE_VERSION, PUBLISHER, PROGRAM (the .exe to ship),
; CLI_PROGRAM (the command line's console .exe to ship beside it),
; LICENSE, ICON (the installer's .ico), OUTFILE, INSTANCE_MUTEX (the name of the
; mutex the running program holds) and, for a signed build, SIGNING (an .nsh
; that signs the uninstaller and the installer as makensis writes them).

; The program is 64-bit only, and so is the installer: it sees the 64-bit
; Program Files and registry without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall.exe"
; The exit code of a silent run that found the program running (NSIS's own
; are 0, 1 for a cancel and 2 for an error).
!define EXIT_PROGRAM_RUNNING 3

!ifdef SIGNING
    !include "${SIGNING}"
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}, under the GNU GPL version 3"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; No "run the program now" on the last page: it would run with the installer's
; administrator rights.

!define MUI_PAGE_CUSTOMFUNCTION_SHOW directoryShow
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Jumps to done when FILE is there but can't be opened for writing.
!macro FAIL_IF_OPEN file
    ${If} ${FileExists} "${file}"
        ClearErrors
        FileOpen $2 "${file}" a
        IfErrors done
        FileClose $2
    ${EndIf}
!macroend

; isProgramRunning, closeProgram and their un. twins for the uninstaller.
!macro PROGRAM_FUNCTIONS un
    ; $0 = 1 while the program runs. The window holds its single-instance
    ; mutex for as long as it runs, in any session: a mutex that is there but
    ; refused (another user's) counts too. The command line holds none, but
    ; Windows keeps a running .exe from being opened for writing.
    Function ${un}isProgramRunning
        Push $1
        Push $2
        StrCpy $0 1
        ; SYNCHRONIZE, not inheritable
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r1 ?e'
        Pop $2
        ${If} $1 != 0
            System::Call 'kernel32::CloseHandle(p r1)'
            Goto done
        ${EndIf}
        ; ERROR_ACCESS_DENIED
        StrCmp $2 5 done
        !insertmacro FAIL_IF_OPEN "$INSTDIR\${PRODUCT}.exe"
        !insertmacro FAIL_IF_OPEN "$INSTDIR\reflashor-cli.exe"
        StrCpy $0 0
    done:
        Pop $2
        Pop $1
    FunctionEnd

    ; Returns once the program is closed; quits with EXIT_PROGRAM_RUNNING when
    ; the user cancels, or at once when silent.
    Function ${un}closeProgram
        ${Do}
            Call ${un}isProgramRunning
            ${If} $0 = 0
                Return
            ${EndIf}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "${PRODUCT} is running.$\r$\n$\r$\nClose it (its window and any reflashor-cli), then choose Retry. Cancel leaves everything as it is." \
                /SD IDCANCEL IDRETRY retry
            SetErrorLevel ${EXIT_PROGRAM_RUNNING}
            Quit
        retry:
        ${Loop}
    FunctionEnd
!macroend
!insertmacro PROGRAM_FUNCTIONS ""
!insertmacro PROGRAM_FUNCTIONS "un."

; 1 when an earlier version is installed: this install upgrades it.
Var upgrade

Function .onInit
    ; The shortcut goes to the Start menu of all users.
    SetShellVarContext all
    ; An upgrade goes where the earlier version is, whatever /D says.
    StrCpy $upgrade 0
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
        StrCpy $INSTDIR $0
        StrCpy $upgrade 1
    ${EndIf}
    Call closeProgram
FunctionEnd

; An upgrade shows its folder but doesn't offer another.
Function directoryShow
    ${If} $upgrade = 1
        FindWindow $1 "#32770" "" $HWNDPARENT
        ; The page's text, the folder's field and its Browse button
        GetDlgItem $2 $1 1006
        SendMessage $2 ${WM_SETTEXT} 0 "STR:Setup will update ${PRODUCT} to ${VERSION} in the folder it is installed in. Click Install to start."
        GetDlgItem $2 $1 1019
        EnableWindow $2 0
        GetDlgItem $2 $1 1001
        EnableWindow $2 0
        ; The field had the keyboard's focus: give it to Install.
        GetDlgItem $2 $HWNDPARENT 1
        SendMessage $HWNDPARENT ${WM_NEXTDLGCTL} $2 1
    ${EndIf}
FunctionEnd

Function un.onInit
    SetShellVarContext all
    Call un.closeProgram
FunctionEnd

Section
    ; Started while the pages were shown?
    Call closeProgram
    SetOutPath "$INSTDIR"
    File "/oname=${PRODUCT}.exe" "${PROGRAM}"
    ; The command line's console program, beside the app.
    File "/oname=reflashor-cli.exe" "${CLI_PROGRAM}"
    ; The licence travels with the program.
    File "/oname=LICENSE.txt" "${LICENSE}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ; Without an icon of its own the shortcut shows the program's.
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as Apps & features reads it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    Call un.closeProgram
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\reflashor-cli.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only when empty: never files the user put there.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
