/*
 * Handles a manual test request: it captures the current stack trace and reports a TEST_ERROR with
 * a fixed message. The report's context names the source, the local time and the request path. It
 * then replies with JSON holding ok true and a fixed message.
 */
#include "core/agent.h"
#include "core/error_report.h"
#include "core/time_text.h"
#include "localapi/handlers.h"
#include "platform/system.h"

namespace zen {

void handleTestError(Agent& agent, const LocalRequest& request, LocalReply& reply) {
    const std::string trace = captureStackTrace();
    const Json context = {{"source", "manual_test_trigger"},
                          {"timestamp", rfc3339LocalText(std::chrono::system_clock::now())},
                          {"path", request.path}};
    reportError(agent, "TEST_ERROR", "테스트 오류 리포트입니다. 에이전트와 서버 간 오류 전송 파이프라인이 정상 작동합니다.",
                trace, context);
    replyJson(reply, {{"ok", true},
                      {"message", "테스트 오류 리포트가 성공적으로 전송되었습니다. 관리자 페이지에서 확인하실 수 있습니다."}});
}

}  // namespace zen
