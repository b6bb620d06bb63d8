<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fr_FR">
<context>
    <name>ActionList</name>
    <message>
        <source>Détails disponibles</source>
        <translation>Details available</translation>
    </message>
    <message>
        <source>Terminé</source>
        <translation>Done</translation>
    </message>
</context>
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
    <name>korvel::app::MainWindow</name>
    <message>
        <source>Dernières actions</source>
        <translation>Recent actions</translation>
    </message>
    <message>
        <source>Effacer les dernières actions</source>
        <translation>Clear recent actions</translation>
    </message>
    <message>
        <source>Périphérique connecté</source>
        <translation>Device connected</translation>
    </message>
    <message>
        <source>Périphérique déconnecté</source>
        <translation>Device disconnected</translation>
    </message>
    <message>
        <source>%1 : %2</source>
        <extracomment>An entry of the recent actions: its time, then what happened.</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Le mot de passe enregistré ne peut pas être déchiffré : %1</source>
        <translation>The saved password cannot be decrypted: %1</translation>
    </message>
    <message>
        <source>Reconnexion suspendue : la configuration n&apos;a pas pu être enregistrée (%1). Enregistrez-la de nouveau pour vous reconnecter.</source>
        <translation>Reconnection paused: the settings could not be saved (%1). Save them again to reconnect.</translation>
    </message>
    <message>
        <source>Relie cet ordinateur à votre compte Korvel</source>
        <translation>Connects this computer to your Korvel account</translation>
    </message>
    <message>
        <source>Ce bureau n&apos;a pas de zone de notification : fermer la fenêtre arrête Korvel Device.</source>
        <translation>This desktop has no notification area: closing the window stops Korvel Device.</translation>
    </message>
    <message>
        <source>Le réglage n&apos;a pas pu être enregistré : %1</source>
        <translation>The setting could not be saved: %1</translation>
    </message>
    <message>
        <source>Korvel Device n&apos;a pas pu être ajouté aux programmes lancés à l&apos;ouverture de session (%1 : %2).</source>
        <translation>Korvel Device could not be added to the programs started when you log in (%1: %2).</translation>
    </message>
    <message>
        <source>Korvel Device n&apos;a pas pu être retiré des programmes lancés à l&apos;ouverture de session (%1 : %2).</source>
        <translation>Korvel Device could not be removed from the programs started when you log in (%1: %2).</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Mon compte</source>
        <translation>My account</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Connexion en cours</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>Voir la configuration</source>
        <translation>View settings</translation>
    </message>
    <message>
        <source>Ouvrir Korvel</source>
        <translation>Open Korvel</translation>
    </message>
    <message>
        <source>Informations de connexion</source>
        <translation>Sign-in details</translation>
    </message>
    <message>
        <source>&lt; Saisissez votre identifiant &gt;</source>
        <translation>&lt; Enter your username &gt;</translation>
    </message>
    <message>
        <source>Identifiant</source>
        <translation>Username</translation>
    </message>
    <message>
        <source>&lt; Saisissez votre mot de passe &gt;</source>
        <translation>&lt; Enter your password &gt;</translation>
    </message>
    <message>
        <source>Mot de passe</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>&lt; Choisissez un nom pour ce périphérique &gt;</source>
        <translation>&lt; Choose a name for this device &gt;</translation>
    </message>
    <message>
        <source>Nom du périphérique</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>Afficher le mot de passe</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>Enregistrer</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Connexion au service</source>
        <translation>Connection to the service</translation>
    </message>
    <message>
        <source>Déconnexion du service</source>
        <translation>Disconnection from the service</translation>
    </message>
    <message>
        <source>Envoi d&apos;un SMS</source>
        <translation>Sending an SMS</translation>
    </message>
    <message>
        <source>Notification : %1</source>
        <translation>Notification: %1</translation>
    </message>
    <message>
        <source>Son : %1</source>
        <translation>Sound: %1</translation>
    </message>
    <message>
        <source>Suppressions à distance</source>
        <translation>Remote deletions</translation>
    </message>
    <message>
        <source>Conserver les éléments supprimés à distance dans la corbeille</source>
        <translation>Keep items deleted remotely in the trash</translation>
    </message>
    <message>
        <source>Bureau</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>Garder Korvel Device dans la zone de notification à la fermeture</source>
        <translation>Keep Korvel Device in the notification area when closed</translation>
    </message>
    <message>
        <source>Lancer Korvel Device à l&apos;ouverture de session</source>
        <translation>Start Korvel Device when you log in</translation>
    </message>
    <message>
        <source>Se déconnecter</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Page du compte</source>
        <translation>Account page</translation>
    </message>
    <message>
        <source>Korvel Device est déjà ouvert.</source>
        <translation>Korvel Device is already open.</translation>
    </message>
</context>
<context>
    <name>korvel::app::TextViewerWindow</name>
    <message>
        <source>Détails</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Les détails de l&apos;action choisie dans « Dernières actions »</source>
        <translation>The details of the action chosen in “Recent actions”</translation>
    </message>
</context>
<context>
    <name>korvel::app::TrayIcon</name>
    <message>
        <source>Ouvrir Korvel Device</source>
        <translation>Open Korvel Device</translation>
    </message>
    <message>
        <source>Quitter</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Korvel Device : %1</source>
        <translation>Korvel Device: %1</translation>
    </message>
</context>
<context>
    <name>korvel::app::WorkspaceWindow</name>
    <message>
        <source>Espace de travail</source>
        <translation>Workspace</translation>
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
