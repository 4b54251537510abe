/*
 * Builds the remote-control options from stored settings and runs the TCP host on them. Start
 * makes a dialogue over the long-lived interpreter and login throttle, gives it to a new host as
 * the per-client handler, and ties the LAN advertiser to the host's idle callback. Stop moves a
 * host whose threads have not ended, together with its dialogue, into the retired list, so the
 * dialogue stays alive while those threads still use it. Later stops drop retired hosts whose
 * threads have ended.
 */
#include "RemoteServer.h"

#include "core/SettingsStore.h"
#include "remote/RemoteTarget.h"
#include "remote/TcpHost.h"

RemoteServerOptions RemoteServerOptions::FromSettings(const CSettingsStore& settings)
{
    RemoteServerOptions o;
    o.port = settings.GetInt("TCP_Port", 7000);
    o.dialogue.requirePassword = settings.GetInt("RequirePassword", 0) != 0;
    o.dialogue.password = settings.GetPassword();
    o.dialogue.passwordUnreadable = settings.PasswordUnreadable();
    o.dialogue.echoplex = settings.GetInt("Echoplex", 1) != 0;
    o.advertiseLan = settings.GetInt("AdvertiseLAN", 0) != 0;
    o.advertiseTo = CLanAdvertiser::DestinationFromEnvironment();
    return o;
}

CRemoteServer::CRemoteServer(IRemoteTarget& target) : target_(target), interpreter_(target) {}

CRemoteServer::~CRemoteServer()
{
    Stop();
    // Retired hosts join their last threads as they are destroyed here.
    retired_.clear();
}

int CRemoteServer::Start(const RemoteServerOptions& options)
{
    // Starting always replaces any host; the throttle, advertiser and interpreter carry on across
    // restarts.
    Stop();
    options_ = options;
    throttle_.SetDelays(options.loginDelayFirstMs, options.loginDelayMaxMs);
    dialogue_ = std::make_unique<CRemoteDialogue>(interpreter_, options.dialogue, &throttle_);
    CRemoteDialogue* dialogue = dialogue_.get();
    // The handler holds a raw pointer to the dialogue, so the dialogue must outlive every client
    // thread of this host.
    host_ =
        std::make_unique<CTcpHost>([dialogue](CTcpConnection& c, const std::atomic<int>& running)
                                   { dialogue->Run(c, running); },
                                   [this] { advertiser_.OnIdle(); }, kMaxClients, options.port);
    host_->SetPollInterval(options.pollIntervalMs);
    host_->SetListenAddress(options.loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    host_->SetBusyReply(kBusyReply);

    CLanAdvertiser::Settings ad;
    ad.productName = options.dialogue.productName;
    ad.version = options.dialogue.version;
    ad.requirePassword = options.dialogue.requirePassword;
    ad.destination = options.advertiseTo;
    const int result = host_->Start();
    if (result != 0)
    {
        // The host goes first: its destructor joins the threads that may still be using the
        // dialogue.
        host_.reset();
        dialogue_.reset();
        target_.SetTagBoxText(kTcpFailureText);
        return result;
    }
    // The advertisement names the port clients can reach, also when port 0 picked one.
    ad.port = host_->Port();
    advertiser_.SetSettings(ad);
    advertiser_.SetEnabled(options.advertiseLan);
    // The flag keeps the warning to one showing for this server's whole life, even across
    // restarts.
    if (options.dialogue.requirePassword && options.dialogue.passwordUnreadable &&
        !passwordProblemShown_)
    {
        passwordProblemShown_ = true;
        target_.SetTagBoxText(kPasswordUnreadableText);
    }
    return 0;
}

void CRemoteServer::Stop()
{
    if (host_)
    {
        host_->Stop();
        // After the moves, host_ and dialogue_ are empty; when the threads had already ended, the
        // resets below destroy them instead.
        if (!host_->ThreadsEnded()) retired_.push_back({std::move(dialogue_), std::move(host_)});
    }
    host_.reset();
    dialogue_.reset();
    DropEndedRetired();
}

void CRemoteServer::DropEndedRetired()
{
    // A retired host is destroyed before its dialogue because host is the later member.
    std::erase_if(retired_, [](const Retired& r) { return r.host->ThreadsEnded(); });
}

bool CRemoteServer::IsRunning() const
{
    return host_ && host_->IsRunning();
}

int CRemoteServer::Port() const
{
    return host_ ? host_->Port() : 0;
}

std::string CRemoteServer::ListenAddress() const
{
    return options_.loopbackOnly ? "127.0.0.1" : "0.0.0.0";
}

std::string CRemoteServer::StartLine() const
{
    return std::string(options_.dialogue.productName) + " remote control on port " +
           std::to_string(Port()) + ", listening on " + ListenAddress();
}
