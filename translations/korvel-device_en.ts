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
    <name>ActivityExport</name>
    <message>
        <source>Date (heure locale)</source>
        <translation>Date (local time)</translation>
    </message>
    <message>
        <source>Date (UTC)</source>
        <translation>Date (UTC)</translation>
    </message>
    <message>
        <source>Opération</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>Appel</source>
        <translation>Call</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Bibliothèque</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>Chemin</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Nouveau chemin</source>
        <translation>New path</translation>
    </message>
    <message>
        <source>Octets</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>Résultat</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Durée (ms)</source>
        <translation>Duration (ms)</translation>
    </message>
    <message>
        <source>réussi</source>
        <translation>succeeded</translation>
    </message>
    <message>
        <source>échec</source>
        <translation>failed</translation>
    </message>
</context>
<context>
    <name>ActivityModel</name>
    <message>
        <source>Liste du dossier</source>
        <translation>Folder listing</translation>
    </message>
    <message>
        <source>Recherche d&apos;un fichier</source>
        <translation>File lookup</translation>
    </message>
    <message>
        <source>Création d&apos;un dossier</source>
        <translation>Folder creation</translation>
    </message>
    <message>
        <source>Création d&apos;un fichier</source>
        <translation>File creation</translation>
    </message>
    <message>
        <source>Renommage d&apos;un dossier</source>
        <translation>Folder rename</translation>
    </message>
    <message>
        <source>Suppression d&apos;un dossier</source>
        <translation>Folder deletion</translation>
    </message>
    <message>
        <source>Suppression d&apos;un fichier</source>
        <translation>File deletion</translation>
    </message>
    <message>
        <source>Test d&apos;un fichier</source>
        <translation>File check</translation>
    </message>
    <message>
        <source>Taille d&apos;un fichier</source>
        <translation>File size</translation>
    </message>
    <message>
        <source>Lecture d&apos;un fichier</source>
        <translation>File read</translation>
    </message>
    <message>
        <source>Écriture d&apos;un fichier</source>
        <translation>File write</translation>
    </message>
    <message>
        <source>Renommage d&apos;un fichier</source>
        <translation>File rename</translation>
    </message>
    <message>
        <source>Identification du périphérique</source>
        <translation>Device login</translation>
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
        <source>Journal d&apos;activité</source>
        <translation>Activity journal</translation>
    </message>
    <message>
        <source>Réussi</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <source>Date : %1 (UTC : %2)</source>
        <translation>Date: %1 (UTC: %2)</translation>
    </message>
    <message>
        <source>Opération : %1 (%2)</source>
        <translation>Operation: %1 (%2)</translation>
    </message>
    <message>
        <source>Bibliothèque : %1</source>
        <translation>Library: %1</translation>
    </message>
    <message>
        <source>Passerelle : %1</source>
        <translation>Gateway: %1</translation>
    </message>
    <message>
        <source>Chemin : %1</source>
        <translation>Path: %1</translation>
    </message>
    <message>
        <source>Nouveau chemin : %1</source>
        <translation>New path: %1</translation>
    </message>
    <message>
        <source>Octets : %1</source>
        <translation>Bytes: %1</translation>
    </message>
    <message>
        <source>Résultat : %1</source>
        <translation>Outcome: %1</translation>
    </message>
    <message>
        <source>réussi</source>
        <translation>succeeded</translation>
    </message>
    <message>
        <source>échec</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>Message : %1</source>
        <translation>Message: %1</translation>
    </message>
    <message>
        <source>Durée : %1 ms</source>
        <translation>Duration: %1 ms</translation>
    </message>
    <message>
        <source>Le journal d&apos;activité ne peut pas être lu : %1</source>
        <translation>The activity journal cannot be read: %1</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Opération</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>Chemin</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Résultat</source>
        <translation>Outcome</translation>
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
    <name>korvel::app::ActivityTab</name>
    <message>
        <source>Tous les types</source>
        <translation>All kinds</translation>
    </message>
    <message>
        <source>Lectures</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>Écritures</source>
        <translation>Writes</translation>
    </message>
    <message>
        <source>Renommages</source>
        <translation>Renames</translation>
    </message>
    <message>
        <source>Suppressions</source>
        <translation>Deletions</translation>
    </message>
    <message>
        <source>Connexions</source>
        <translation>Connections</translation>
    </message>
    <message>
        <source>Refus</source>
        <translation>Refusals</translation>
    </message>
    <message>
        <source>Tout</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Aujourd&apos;hui</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>7 jours</source>
        <translation>7 days</translation>
    </message>
    <message>
        <source>30 jours</source>
        <translation>30 days</translation>
    </message>
    <message>
        <source>Accès du service à cet ordinateur</source>
        <translation>The service&apos;s access to this computer</translation>
    </message>
    <message>
        <source>Rechercher un nom ou un chemin</source>
        <translation>Search a name or a path</translation>
    </message>
    <message>
        <source>Type d&apos;activité</source>
        <translation>Kind of activity</translation>
    </message>
    <message>
        <source>Période</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>Activité</source>
        <translation>Activity</translation>
    </message>
    <message>
        <source>Détails de l&apos;entrée</source>
        <translation>Entry details</translation>
    </message>
    <message>
        <source>Choisissez une entrée pour voir ses détails.</source>
        <translation>Choose an entry to see its details.</translation>
    </message>
    <message>
        <source>État du journal d&apos;activité</source>
        <translation>Activity journal state</translation>
    </message>
    <message>
        <source>Résultat de la dernière opération</source>
        <translation>Outcome of the last operation</translation>
    </message>
    <message>
        <source>Exporter…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>Effacer l&apos;historique</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>activite-korvel-%1.csv</source>
        <translation>korvel-activity-%1.csv</translation>
    </message>
    <message>
        <source>Exporter l&apos;activité</source>
        <translation>Export the activity</translation>
    </message>
    <message>
        <source>Fichiers CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message numerus="yes">
        <source>%n entrée(s) exportée(s) dans %1</source>
        <translation>
            <numerusform>%n entry exported to %1</numerusform>
            <numerusform>%n entries exported to %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Export impossible vers %1 : %2</source>
        <translation>Cannot export to %1: %2</translation>
    </message>
    <message>
        <source>Effacer tout l&apos;historique d&apos;activité de cet ordinateur ? Il ne pourra pas être retrouvé.</source>
        <translation>Clear this computer&apos;s whole activity history? It cannot be recovered.</translation>
    </message>
    <message>
        <source>Effacer</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Historique effacé</source>
        <translation>History cleared</translation>
    </message>
    <message>
        <source>L&apos;historique n&apos;a pas pu être effacé : %1</source>
        <translation>The history could not be cleared: %1</translation>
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
    <message>
        <source>Activité</source>
        <translation>Activity</translation>
    </message>
</context>
<context>
    <name>korvel::app::NetworkBlock</name>
    <message>
        <source>Réseau</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Proxy du système</source>
        <translation>System proxy</translation>
    </message>
    <message>
        <source>Aucun proxy</source>
        <translation>No proxy</translation>
    </message>
    <message>
        <source>Proxy manuel</source>
        <translation>Manual proxy</translation>
    </message>
    <message>
        <source>Les réglages du bureau, ou les variables d&apos;environnement https_proxy, all_proxy et no_proxy.</source>
        <translation>The desktop&apos;s settings, or the environment variables https_proxy, all_proxy and no_proxy.</translation>
    </message>
    <message>
        <source>Type de proxy</source>
        <translation>Proxy type</translation>
    </message>
    <message>
        <source>&lt; proxy.exemple.fr &gt;</source>
        <translation>&lt; proxy.example.com &gt;</translation>
    </message>
    <message>
        <source>Adresse du proxy</source>
        <translation>Proxy address</translation>
    </message>
    <message>
        <source>Port du proxy</source>
        <translation>Proxy port</translation>
    </message>
    <message>
        <source>Utilisateur du proxy</source>
        <translation>Proxy user</translation>
    </message>
    <message>
        <source>Mot de passe du proxy</source>
        <translation>Proxy password</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Utilisateur (facultatif)</source>
        <translation>User (optional)</translation>
    </message>
    <message>
        <source>Mot de passe (facultatif)</source>
        <translation>Password (optional)</translation>
    </message>
    <message>
        <source>Indiquez l&apos;adresse du proxy manuel.</source>
        <translation>Enter the manual proxy&apos;s address.</translation>
    </message>
    <message>
        <source>Indiquez le port du proxy manuel, de 1 à 65535.</source>
        <translation>Enter the manual proxy&apos;s port, from 1 to 65535.</translation>
    </message>
</context>
<context>
    <name>korvel::app::SharingBlock</name>
    <message>
        <source>Partage</source>
        <translation>Sharing</translation>
    </message>
    <message>
        <source>Lecture et écriture</source>
        <translation>Read and write</translation>
    </message>
    <message>
        <source>Lecture seule</source>
        <translation>Read only</translation>
    </message>
    <message>
        <source>Non partagé</source>
        <translation>Not shared</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>Musique</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>Vidéos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>Téléchargements</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>Partage : %1</source>
        <translation>Sharing: %1</translation>
    </message>
    <message>
        <source>Tout le disque (lecture seule)</source>
        <translation>The whole disk (read only)</translation>
    </message>
    <message>
        <source>Protéger les données sensibles : clés, mots de passe, profils des navigateurs, réglages de Korvel Device (recommandé)</source>
        <translation>Protect sensitive data: keys, passwords, browser profiles, Korvel Device&apos;s settings (recommended)</translation>
    </message>
    <message>
        <source>Dossiers protégés</source>
        <translation>Protected folders</translation>
    </message>
    <message>
        <source>Dossiers protégés, jamais lus ni modifiés à distance :</source>
        <translation>Protected folders, never read or changed remotely:</translation>
    </message>
    <message>
        <source>/chemin/du/dossier</source>
        <translation>/path/of/the/folder</translation>
    </message>
    <message>
        <source>Dossier à protéger</source>
        <translation>Folder to protect</translation>
    </message>
    <message>
        <source>Ajouter</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Parcourir...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Retirer</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Retirer le dossier protégé choisi</source>
        <translation>Remove the selected protected folder</translation>
    </message>
    <message>
        <source>Indiquez le chemin complet du dossier, commençant par « / ».</source>
        <translation>Enter the folder&apos;s full path, starting with “/”.</translation>
    </message>
</context>
<context>
    <name>korvel::app::SharingPause</name>
    <message>
        <source>Suspendre le partage</source>
        <translation>Suspend sharing</translation>
    </message>
    <message>
        <source>Reprendre le partage</source>
        <translation>Resume sharing</translation>
    </message>
    <message>
        <source>Pendant 15 minutes</source>
        <translation>For 15 minutes</translation>
    </message>
    <message>
        <source>Pendant 1 heure</source>
        <translation>For 1 hour</translation>
    </message>
    <message>
        <source>Jusqu&apos;à la reprise</source>
        <translation>Until resumed</translation>
    </message>
    <message>
        <source>Partage suspendu jusqu&apos;à sa reprise</source>
        <translation>Sharing suspended until resumed</translation>
    </message>
    <message>
        <source>Partage suspendu jusqu&apos;à %1</source>
        <translation>Sharing suspended until %1</translation>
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
