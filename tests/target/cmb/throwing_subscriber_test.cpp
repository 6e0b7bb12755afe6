#include "cmb/syslog/micro_syslog_service.h"
#include "tests/support/mim_node.h"
#include "tests/target/support/target_test.h"

TARGET_TEST(ASubscriberThrows) {
    using cmb::mim::UintMessage;
    test::MimNode node;
    cmb::MicroSyslogService syslog("SyslogService", node.mim(), node.log().syslog(), node.exitHandler());
    syslog.start();
    node.logger()->makeLine4() << "all is well";
    threadSleep(100);

    const auto channel = node.mim().allocChannel(5, "topic");
    const auto thrower = node.mim().listen<UintMessage>(channel, [&](const UintMessage&) {
        node.mim().ship(channel);
        throw std::runtime_error("boom");
    });
    node.mim().ship(channel, UintMessage::make(1));
    threadSleep(1000);
}
