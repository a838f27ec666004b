#include "ui/folder_picker.h"

#include "core/agent.h"
#include "platform/base64.h"
#include "platform/tool_runner.h"
#include "ui/text_trim.h"

namespace zen {

std::vector<std::string> folderPickerArgs(const std::string& initialFolder) {
    // Only single quotes in the script: the base64 alphabet cannot end such a
    // literal, and no double quote needs escaping on the command line.
    const std::string script =
        "Add-Type -AssemblyName System.Windows.Forms; "
        "$d = New-Object System.Windows.Forms.FolderBrowserDialog; "
        "$d.Description = 'StarCraft 맵 다운로드 저장 폴더를 선택하세요.'; "
        "$d.SelectedPath = [Text.Encoding]::UTF8.GetString([Convert]::FromBase64String('" +
        base64Encode(initialFolder) +
        "')); "
        "$d.ShowNewFolderButton = $true; "
        // A topmost owner keeps the chooser above the settings window that asked for it.
        "$f = New-Object System.Windows.Forms.Form; $f.TopMost = $true; "
        "if ($d.ShowDialog($f) -eq [System.Windows.Forms.DialogResult]::OK) { "
        "$b = [Text.Encoding]::UTF8.GetBytes($d.SelectedPath); "
        "$o = [Console]::OpenStandardOutput(); $o.Write($b, 0, $b.Length); $o.Flush() }";
    return {"-NoProfile", "-Command", script};
}

std::string pickFolderWithDialog(Agent& agent, const std::string& initialFolder) {
    const ToolResult r = agent.os.tools.run("powershell", folderPickerArgs(initialFolder));
    if (!r.started || r.exitCode != 0) return "";
    return std::string(trimWhiteSpace(r.output));
}

}  // namespace zen
