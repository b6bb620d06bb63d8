<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fr_FR">
<context>
    <name>BrowserRuntime</name>
    <message>
        <source>Le navigateur intégré ne peut pas démarrer : aucun écran n&apos;est disponible.</source>
        <translation>The built-in browser cannot start: no screen is available.</translation>
    </message>
    <message>
        <source>Le navigateur intégré ne peut pas démarrer : son programme QtWebEngineProcess est introuvable.</source>
        <translation>The built-in browser cannot start: its QtWebEngineProcess program cannot be found.</translation>
    </message>
    <message>
        <source>Le navigateur intégré ne peut pas démarrer : il refuse de fonctionner sous le compte root.</source>
        <translation>The built-in browser cannot start: it refuses to run under the root account.</translation>
    </message>
</context>
<context>
    <name>StatusView</name>
    <message>
        <source>Déconnexion code n° %1</source>
        <translation>Disconnected, code %1</translation>
    </message>
    <message>
        <source>Erreur : %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>Erreur fatale [%1] : %2</source>
        <translation>Fatal error [%1]: %2</translation>
    </message>
    <message numerus="yes">
        <source>Tentative de reconnexion dans %n secondes...</source>
        <translation>
            <numerusform>Reconnecting in %n second...</numerusform>
            <numerusform>Reconnecting in %n seconds...</numerusform>
        </translation>
    </message>
    <message>
        <source>Connecté</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Vous pouvez accéder aux documents de cet ordinateur depuis votre compte Korvel.</source>
        <translation>You can reach this computer&apos;s documents from your Korvel account.</translation>
    </message>
    <message>
        <source>Connexion en cours...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Non connecté</source>
        <translation>Not connected</translation>
    </message>
</context>
<context>
    <name>korvel::app::TextViewerWindow</name>
    <message>
        <source>Détails</source>
        <translation>Details</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>L&apos;agent korvel-deviced fonctionne déjà pour cet utilisateur. Arrêtez-le (systemctl --user stop korvel-deviced) avant de lancer Korvel Device.</source>
        <translation>The korvel-deviced agent is already running for this user. Stop it (systemctl --user stop korvel-deviced) before starting Korvel Device.</translation>
    </message>
    <message>
        <source>Korvel Device fonctionne déjà pour cet utilisateur.</source>
        <translation>Korvel Device is already running for this user.</translation>
    </message>
</context>
</TS>
